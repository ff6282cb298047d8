#pragma once

// Menus as GTK widgets: pop-ups at a point of the page, menu bars above the
// web view, item actions back into the page, and the predefined editing items
// acting on the page as its own keys would.

#include <zenvel/app.h>

#include <memory>

#include "services/menu/menu_service.h"

namespace zenvel::gtk::menu {

// The menu service's model and presenter interface, which this presenter implements.
using namespace zenvel::menu;

std::unique_ptr<Presenter> make_gtk_presenter(AppHandle& app);

}  // namespace zenvel::gtk::menu
