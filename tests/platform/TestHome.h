// Temporary surroundings for one test: environment variables set and restored, and a data
// root and registry file in a folder of the test's own, never the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

// Sets (or, with no value, removes) an environment variable and restores it at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// BRISKO_REGISTRY = FOLDER/Brisko.registry and BRISKO_HOME = FOLDER/home, where FOLDER is
// fresh and removed at the end. Nothing is created: reading must work on nothing at all.
class TestHome {
public:
    explicit TestHome(const std::string& tag)
        : folder_(std::filesystem::temp_directory_path() / ("brisko-" + tag + "-" + std::to_string(::getpid()))),
          registry_("BRISKO_REGISTRY", (folder_ / "Brisko.registry").string()),
          home_("BRISKO_HOME", (folder_ / "home").string())
    {
        std::filesystem::remove_all(folder_);
    }
    ~TestHome() { std::filesystem::remove_all(folder_); }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    ScopedEnv registry_;
    ScopedEnv home_;
};
