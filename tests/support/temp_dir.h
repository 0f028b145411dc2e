/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction;
 * File builds paths inside it and Names lists its direct entries, so a test can check what was
 * written.
 */
#pragma once
// A fresh folder per test, removed afterwards even when an assertion fails.
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skarnel-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern then holds the real name; on failure path_
        // stays empty.
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.insert(e.path().filename().string());
        return names;
    }

  private:
    std::string path_;
};

}  // namespace testing_support
