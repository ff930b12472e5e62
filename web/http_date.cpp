/*
 * Formats a time point as an HTTP date in UTC with fixed English day and month names, using the
 * std::chrono calendar types; HttpDateNow applies it to the current system time.
 */
#include "web/http_date.h"

#include <fmt/format.h>

namespace qf {

std::string HttpDate(std::chrono::system_clock::time_point moment) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    using namespace std::chrono;
    // Flooring to days before subtracting keeps the time of day in [0, 24h) even before the epoch.
    // c_encoding gives 0 for Sunday, matching kDays.
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(moment - day));
    return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", kDays[weekday(day).c_encoding()],
                       unsigned(date.day()), kMonths[unsigned(date.month()) - 1], int(date.year()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string HttpDateNow() { return HttpDate(std::chrono::system_clock::now()); }

}  // namespace qf
