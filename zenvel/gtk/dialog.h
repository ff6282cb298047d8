#pragma once

// Native dialogs for the dialog service: file choosers and message dialogs,
// shown over the calling window and answered from their "response" signal.

#include <zenvel/app.h>

#include <memory>

#include "services/dialog/dialog_presenter.h"

namespace zenvel::gtk {

std::unique_ptr<dialog::Presenter> make_dialog_presenter(AppHandle& app);

}  // namespace zenvel::gtk
