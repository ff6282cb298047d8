#include <zenvel/builtins.h>

#include <cstdlib>

#include "run_application.h"

namespace zenvel {

Error Builder::run(ApplicationContext context) && {
  std::vector<std::unique_ptr<Plugin>> services;
  services.push_back(builtins::app());
  services.push_back(builtins::menu());
  services.push_back(builtins::path());
  services.push_back(builtins::resources());
  services.push_back(builtins::window());
  ZENVEL_TRY(gtk::run_application(std::move(*this), std::move(context), std::move(services)));
  // The last window is closed: the host ends the process.
  std::exit(0);
}

}  // namespace zenvel
