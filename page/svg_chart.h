#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace channelbot {

// Small inline SVG charts that carry their figures in the page itself: every
// bar and cell has a <title> such as "talk lines on 2026-12-12: 57", which a
// browser shows on hover, a screen reader reads and a test finds in the DOM.
// Every text given here is the program's own (dates, series names), escaped
// all the same.

// One series of a bar chart: its name as the titles say it ("talk lines"),
// the CSS class that colours it, and a value for each day.
struct ChartSeries {
    std::string name;
    std::string css_class;
    std::vector<double> values;
    int decimals = 0;  // how the titles show a value
};

enum class Bars { side_by_side, stacked };

// A bar for each day (`days` are the labels, "2026-12-12"), one colour per
// series; `caption` names the chart for screen readers.
[[nodiscard]] std::string day_bar_chart(std::string_view caption,
                                        const std::vector<std::string>& days,
                                        const std::vector<ChartSeries>& series, Bars bars);

// A strip of 7 rows (Monday first) by 24 hours, each cell shaded by its
// count: "talk lines on Mondays, 21:00-22:00: 123".
using WeekHours = std::array<std::array<std::uint64_t, 24>, 7>;
[[nodiscard]] std::string week_hour_strip(std::string_view caption, std::string_view what,
                                          const WeekHours& counts);

// A number as a title shows it: with `decimals` places, without a trailing
// ".0".
[[nodiscard]] std::string chart_number(double value, int decimals);

}  // namespace channelbot
