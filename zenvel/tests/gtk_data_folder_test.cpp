/*
 * Tests how data_folders_for builds the data and cache paths from XDG_DATA_HOME, XDG_CACHE_HOME
 * and a home folder, all passed as arguments rather than read from the environment. It also tests
 * how create_data_folders makes those folders. An identifier must be one folder name. Creation
 * makes missing parents and accepts existing folders. It fails on a file in the way, and it leaves
 * both folders at mode 0700 whatever the umask or their earlier mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "gtk/data_folder.h"

namespace zenvel::gtk {
namespace {

constexpr const char* kId = "marrowfidget.quillsum.zenvel";

TEST(GtkDataFolder, FollowsXdgVariablesAndFallsBackUnderHome) {
  struct Case {
    const char* data_home;
    const char* cache_home;
    const char* data;
    const char* cache;
  };
  // Unset, empty or relative values fall back to .local/share and .cache under the given home. The
  // last case shows each variable falls back on its own.
  const Case cases[] = {
      {"/xdg/data", "/xdg/cache", "/xdg/data/marrowfidget.quillsum.zenvel",
       "/xdg/cache/marrowfidget.quillsum.zenvel"},
      {nullptr, nullptr, "/home/u/.local/share/marrowfidget.quillsum.zenvel",
       "/home/u/.cache/marrowfidget.quillsum.zenvel"},
      {"", "", "/home/u/.local/share/marrowfidget.quillsum.zenvel",
       "/home/u/.cache/marrowfidget.quillsum.zenvel"},
      // Relative values are invalid under the base-directory rules and ignored.
      {"rel/data", "/c", "/home/u/.local/share/marrowfidget.quillsum.zenvel",
       "/c/marrowfidget.quillsum.zenvel"},
  };
  for (const auto& c : cases) {
    auto folders = data_folders_for(kId, c.data_home, c.cache_home, "/home/u");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->data, c.data);
    EXPECT_EQ(folders->cache, c.cache);
  }
}

TEST(GtkDataFolder, RefusesIdentifiersThatAreNotOneFolderName) {
  // Each refused value names no folder or a path that leaves the base folder.
  for (const char* identifier : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_FALSE(data_folders_for(identifier, "/d", "/c", "/home/u")) << identifier;
  }
}

TEST(GtkDataFolder, CreatesMissingFoldersWithParents) {
  std::random_device random;
  const auto root =
      std::filesystem::temp_directory_path() / ("zenvel-data-folder-" + std::to_string(random()));
  const auto data = (root / "deep/data").string();
  const auto cache = (root / "deep/cache").string();
  // The home folder does not exist, so only the two explicit folders can be used.
  auto folders = data_folders_for(kId, data.c_str(), cache.c_str(), "/nonexistent");
  ASSERT_TRUE(folders);
  EXPECT_TRUE(create_data_folders(*folders));
  EXPECT_TRUE(std::filesystem::is_directory(folders->data));
  EXPECT_TRUE(std::filesystem::is_directory(folders->cache));
  EXPECT_TRUE(create_data_folders(*folders)) << "existing folders are fine";

  // A plain file where a folder must go is reported, not ignored.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "deep");
  {
    // A regular file at the data path makes creating that directory fail.
    std::FILE* blocker = std::fopen((root / "deep/data").c_str(), "w");
    std::fclose(blocker);
  }
  EXPECT_FALSE(create_data_folders(*folders));
  std::filesystem::remove_all(root);
}

TEST(GtkDataFolder, BothFoldersArePrivateWhateverTheUmaskAndWhateverModeTheyHad) {
  struct Case {
    mode_t umask;
    int existing_mode;  // -1: the folders are not there yet
  };
  // Umask 0 with modes 0755 or 0777 shows the mode is set explicitly rather than left to defaults.
  // 022 with 0750 checks group bits are removed, and -1 covers freshly made folders.
  for (const auto& c : {Case{0, 0755}, Case{0, 0777}, Case{022, 0750}, Case{0, -1}}) {
    SCOPED_TRACE(testing::Message()
                 << "umask " << std::oct << c.umask << ", folders " << c.existing_mode);
    std::random_device random;
    const auto root =
        std::filesystem::temp_directory_path() / ("zenvel-data-folder-" + std::to_string(random()));
    auto folders =
        data_folders_for(kId, (root / "data").c_str(), (root / "cache").c_str(), "/nonexistent");
    ASSERT_TRUE(folders);
    if (c.existing_mode >= 0) {
      for (const auto* path : {&folders->data, &folders->cache}) {
        std::filesystem::create_directories(*path);
        ::chmod(path->c_str(), static_cast<mode_t>(c.existing_mode));
      }
    }
    const mode_t old_mask = ::umask(c.umask);
    const auto created = create_data_folders(*folders);
    ::umask(old_mask);
    EXPECT_TRUE(created);
    for (const auto* path : {&folders->data, &folders->cache}) {
      struct stat status {};
      ASSERT_EQ(::stat(path->c_str(), &status), 0);
      // Masking with 07777 keeps setuid, setgid and sticky bits too, so those must be clear as
      // well.
      EXPECT_EQ(status.st_mode & 07777, 0700u) << *path;
    }
    std::filesystem::remove_all(root);
  }
}

}  // namespace
}  // namespace zenvel::gtk
