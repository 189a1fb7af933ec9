/*
 * Builds inline SVG charts as strings: day_bar_chart draws a bar per day for each series, side by
 * side or stacked, and week_hour_strip draws a 7-by-24 grid of hour cells shaded by count. Each
 * first scans its data for the largest value, then opens the svg with a viewBox sized from fixed
 * layout constants, then appends one element per value whose title states the figure. Coordinates
 * go through fixed(), with one decimal. Figures in titles go through chart_number. Captions, names
 * and labels are escaped before they go in.
 */
#include "page/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text_format.h"
#include "page/html_escape.h"

namespace channelbot {

namespace {

// Indexed by row, Monday first, as the WeekHours rows are; these full names go into the cell
// titles.
constexpr std::string_view kWeekdays[] = {"Mondays", "Tuesdays",  "Wednesdays", "Thursdays",
                                          "Fridays", "Saturdays", "Sundays"};
constexpr std::string_view kWeekdayShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Formats every coordinate and size with one decimal, which is enough for the viewBox units used
// here.
std::string fixed(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

}  // namespace

// Formats with the requested number of places and then drops trailing zeros and a bare point:
// chart_number(2.50, 2) gives "2.5" and chart_number(3.0, 1) gives "3". A negative count is
// treated as 0.
std::string chart_number(double value, int decimals) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, decimals), value);
    std::string out = buffer;
    // Trimming only when there are decimals keeps the zeros of a whole number: with 0 places, 100
    // stays "100".
    if (decimals > 0) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

std::string day_bar_chart(std::string_view caption, const std::vector<std::string>& days,
                          const std::vector<ChartSeries>& series, Bars bars) {
    // Layout in viewBox units: each day gets a 20-wide slot, and the plot area is 100 high. With 3
    // days the chart is 34 + 60 + 4 = 98 wide and 8 + 100 + 18 = 126 high.
    constexpr double kSlot = 20, kLeft = 34, kTop = 8, kPlot = 100, kBottom = 18;
    const double width = kLeft + kSlot * static_cast<double>(days.size()) + 4;
    const double height = kTop + kPlot + kBottom;
    double most = 0;
    // Finds the top of the tallest bar. When stacked, this is the largest per-day sum of the
    // series; otherwise it is the largest single value. A series shorter than `days` counts as 0
    // for the missing days.
    for (std::size_t d = 0; d < days.size(); ++d) {
        double stack = 0;
        for (const ChartSeries& s : series) {
            const double v = d < s.values.size() ? s.values[d] : 0;
            stack = bars == Bars::stacked ? stack + v : std::max(stack, v);
        }
        most = std::max(most, stack);
    }
    // Maps the largest value to the full 100-unit plot height. When there is no positive value,
    // the scale is 0 and every bar has zero height.
    const double scale = most > 0 ? kPlot / most : 0;
    std::string out = format_text(
        "<svg class=\"chart\" viewBox=\"0 0 %s %s\" role=\"img\" aria-label=\"%s\">"
        "<title>%s</title>",
        {fixed(width), fixed(height), escape_html(caption), escape_html(caption)});
    // The scale: the top of the highest bar, and the base line.
    out += format_text(
        "<text class=\"axis\" x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text>"
        "<line class=\"base\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\"/>",
        {fixed(kLeft - 4), fixed(kTop + 8), chart_number(most, 1), fixed(kLeft),
         fixed(kTop + kPlot), fixed(width - 4), fixed(kTop + kPlot)});
    // Side-by-side bars share a slot's 16 units: 2 series give 8 each. With no series, the full
    // width is used, which keeps the division away from zero.
    const double bar_width = bars == Bars::stacked || series.empty()
                                 ? kSlot - 4
                                 : (kSlot - 4) / static_cast<double>(series.size());
    for (std::size_t d = 0; d < days.size(); ++d) {
        // Each slot starts 2 units in, so bars in neighbouring days keep a 4-unit gap.
        const double slot_x = kLeft + kSlot * static_cast<double>(d) + 2;
        double stacked = 0;
        out += "<g>";
        for (std::size_t k = 0; k < series.size(); ++k) {
            const ChartSeries& s = series[k];
            const double v = d < s.values.size() ? s.values[d] : 0;
            const double h = v * scale;
            const double x =
                bars == Bars::stacked ? slot_x : slot_x + bar_width * static_cast<double>(k);
            // SVG y grows downward, so a bar's top is the base line minus its height. A stacked
            // bar also sits on top of the heights of the series before it in the same day.
            const double y = kTop + kPlot - h - (bars == Bars::stacked ? stacked : 0);
            if (bars == Bars::stacked) stacked += h;
            // Every value has its element and title, a zero too: the figure
            // is in the page, not only the picture.
            out += format_text(
                "<rect class=\"%s\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\">"
                "<title>%s on %s: %s</title></rect>",
                {escape_html(s.css_class), fixed(x), fixed(y), fixed(bar_width), fixed(h),
                 escape_html(s.name), escape_html(days[d]), chart_number(v, s.decimals)});
        }
        out += "</g>";
        // A date under the last day and every seventh before it, the
        // first included when it has room.
        const std::size_t from_end = days.size() - 1 - d;
        // With 10 days, d = 9 (from_end 0) and d = 2 (from_end 7) get labels. Day 0 (from_end 9,
        // remainder 2) does not, because it would crowd d = 2's label. With 12 days, day 0 has
        // remainder 4 and is labelled. Here d < days.size(), so from_end never underflows.
        if (from_end % 7 == 0 || (d == 0 && from_end % 7 > 2)) {
            // A label of 10 or more characters loses its first five, which shortens a "YYYY-MM-DD"
            // date to "MM-DD".
            const std::string_view label = days[d].size() >= 10
                                               ? std::string_view(days[d]).substr(5)
                                               : std::string_view(days[d]);
            out += format_text(
                "<text class=\"axis\" x=\"%s\" y=\"%s\" text-anchor=\"middle\">%s</text>",
                {fixed(slot_x + (kSlot - 4) / 2), fixed(height - 4), escape_html(label)});
        }
    }
    out += "</svg>";
    return out;
}

std::string week_hour_strip(std::string_view caption, std::string_view what,
                            const WeekHours& counts) {
    // 24 columns of 16 units plus the left margin give a width of 422; 7 rows give a height of
    // 132.
    constexpr double kCell = 16, kLeft = 34, kTop = 4, kBottom = 16;
    const double width = kLeft + 24 * kCell + 4;
    const double height = kTop + 7 * kCell + kBottom;
    std::uint64_t most = 0;
    for (const auto& day : counts) {
        for (std::uint64_t n : day) most = std::max(most, n);
    }
    std::string out = format_text(
        "<svg class=\"chart strip\" viewBox=\"0 0 %s %s\" role=\"img\" aria-label=\"%s\">"
        "<title>%s</title>",
        {fixed(width), fixed(height), escape_html(caption), escape_html(caption)});
    for (std::size_t day = 0; day < 7; ++day) {
        const double y = kTop + kCell * static_cast<double>(day);
        out += format_text("<text class=\"axis\" x=\"%s\" y=\"%s\" text-anchor=\"end\">%s</text>",
                           {fixed(kLeft - 4), fixed(y + kCell - 4), kWeekdayShort[day]});
        for (std::size_t hour = 0; hour < 24; ++hour) {
            const std::uint64_t n = counts[day][hour];
            // An empty hour stays faint; the busiest is full colour.
            const double shade =
                most == 0 ? 0.06 : 0.06 + 0.94 * static_cast<double>(n) / static_cast<double>(most);
            char hours[16];
            // Taking the next hour modulo 24 makes the last cell read "23:00-00:00".
            std::snprintf(hours, sizeof hours, "%02zu:00-%02zu:00", hour, (hour + 1) % 24);
            out += format_text(
                "<rect class=\"cell\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" "
                "fill-opacity=\"%s\"><title>%s on %s, %s: %u</title></rect>",
                {fixed(kLeft + kCell * static_cast<double>(hour)), fixed(y), fixed(kCell - 1),
                 fixed(kCell - 1), chart_number(shade, 2), escape_html(what), kWeekdays[day], hours,
                 static_cast<unsigned long long>(n)});
        }
    }
    // Puts an axis label under every sixth column: 00:00, 06:00, 12:00 and 18:00.
    for (std::size_t hour = 0; hour < 24; hour += 6) {
        out += format_text("<text class=\"axis\" x=\"%s\" y=\"%s\">%s</text>",
                           {fixed(kLeft + kCell * static_cast<double>(hour)), fixed(height - 3),
                            format_text("%s:00", {hour < 10 ? "0" + std::to_string(hour)
                                                            : std::to_string(hour)})});
    }
    out += "</svg>";
    return out;
}

}  // namespace channelbot
