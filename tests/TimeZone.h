// Sets this process's local time zone for the life of a test and puts the old one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TTimeZoneGuard {
public:
    explicit TTimeZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TTimeZoneGuard()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TTimeZoneGuard(const TTimeZoneGuard&) = delete;
    TTimeZoneGuard& operator=(const TTimeZoneGuard&) = delete;

private:
    std::optional<std::string> old_;
};
