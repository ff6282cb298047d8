/*
 * Tests SourceId, which owns a GLib source id on the default main context. Destroying or resetting
 * it removes the source, a move hands the source to the new owner, and forget gives it up without
 * removing it.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <utility>

#include "gtk/source_id.h"

namespace zenvel::gtk {
namespace {

gboolean keep_going(gpointer) {
  return G_SOURCE_CONTINUE;
}

// An hour-long timeout never fires during a test, so a source stays attached unless something
// removes it.
guint hour_timeout() {
  return g_timeout_add_seconds(3600, &keep_going, nullptr);
}

bool attached(guint id) {
  return g_main_context_find_source_by_id(nullptr, id) != nullptr;
}

TEST(GtkSourceId, RemovesItsSourceWhenItGoesOrIsReset) {
  const guint dropped = hour_timeout();
  { SourceId holder(dropped); }
  EXPECT_FALSE(attached(dropped));

  const guint first = hour_timeout();
  const guint second = hour_timeout();
  SourceId holder(first);
  // Resetting to a new id removes the old source and keeps the new one.
  holder.reset(second);
  EXPECT_FALSE(attached(first));
  EXPECT_TRUE(attached(second));
  holder.reset();
  EXPECT_FALSE(holder);
  EXPECT_FALSE(attached(second));
}

TEST(GtkSourceId, AMoveCarriesTheSourceAndAForgottenOneIsLeftAlone) {
  const guint carried = hour_timeout();
  SourceId from(carried);
  {
    SourceId to(std::move(from));
    EXPECT_FALSE(from);
    EXPECT_TRUE(to);
    EXPECT_TRUE(attached(carried));
  }
  EXPECT_FALSE(attached(carried));

  const guint forgotten = hour_timeout();
  {
    SourceId holder(forgotten);
    // After forget, the holder is empty and its destruction must leave the source attached.
    holder.forget();
    EXPECT_FALSE(holder);
  }
  EXPECT_TRUE(attached(forgotten));
  // The forgotten source is removed by hand so it does not outlive the test.
  g_source_remove(forgotten);
}

}  // namespace
}  // namespace zenvel::gtk
