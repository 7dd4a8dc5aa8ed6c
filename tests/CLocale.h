// Runs part of a test under another C library locale, as a desk program does once GTK has set the
// locale from the environment.
#pragma once

#include <clocale>
#include <string>

namespace quenlap {

// The locales tests switch to; scripts/locales generates them.
inline constexpr const char* kCommaDecimalLocales[] = {"de_DE.UTF-8", "es_ES.UTF-8"};

class ScopedCLocale {
 public:
  explicit ScopedCLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedCLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  // Whether the locale exists and its decimal separator is a comma, so the test proves something.
  bool CommaDecimal() const {
    return active_ && std::string(std::localeconv()->decimal_point) == ",";
  }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace quenlap
