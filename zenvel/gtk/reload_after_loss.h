#pragma once

// Whether a page whose web process ended is loaded again at once or the user
// is asked first.

#include <chrono>
#include <optional>

namespace zenvel::gtk {

// A page that loses its process again straight after such a load may crash as
// it loads: within the settling time the user is asked, rather than the page
// loaded over and over.
class ReloadAfterLoss {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto settle_time = std::chrono::seconds(10);

  // Whether the page was last loaded again after a loss less than the settling time before now.
  [[nodiscard]] bool just_reloaded(Clock::time_point now) const {
    return last_ && now - *last_ < settle_time;
  }
  // The page is loaded again after a loss, at now.
  void reloaded(Clock::time_point now) { last_ = now; }

 private:
  // None yet.
  std::optional<Clock::time_point> last_;
};

}  // namespace zenvel::gtk
