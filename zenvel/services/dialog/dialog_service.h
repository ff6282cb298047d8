#pragma once

#include <zenvel/app.h>
#include <zenvel/plugin.h>

#include <functional>
#include <memory>

#include "dialog_presenter.h"

namespace zenvel::dialog {

// Makes the backend's presenter when the service is set up.
using PresenterFactory = std::function<std::unique_ptr<Presenter>(AppHandle& app)>;

// The "dialog" service: open, save, message, ask and confirm; its page script
// puts native dialogs behind the page's alert and confirm.
std::unique_ptr<Plugin> make_dialog_service(PresenterFactory factory);

}  // namespace zenvel::dialog
