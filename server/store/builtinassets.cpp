// SPDX-License-Identifier: MIT
#include "builtinassets.h"

namespace server::builtin {

namespace {

// A 16x16 envelope in four colours, the background transparent.
constexpr unsigned char envelope[] = {
  0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x10, 0x00, 0x10, 0x00, 0xf1, 0x00,
  0x00, 0x20, 0x20, 0x20, 0xb0, 0x8a, 0x3e, 0xff, 0xf6, 0xd5, 0x00, 0x00,
  0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x2c, 0x00, 0x00,
  0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x02, 0x2f, 0x9c, 0x8f, 0xa9,
  0xcb, 0x7d, 0x00, 0xa3, 0x9c, 0x51, 0xd8, 0x8b, 0x6d, 0x05, 0x39, 0x73,
  0xa8, 0x75, 0xa1, 0x00, 0x8e, 0x18, 0xa7, 0xa1, 0x26, 0x79, 0xaa, 0xc1,
  0xf7, 0x05, 0x57, 0x29, 0xb3, 0x76, 0x0d, 0xd6, 0xa2, 0x20, 0x43, 0xfa,
  0xce, 0xa3, 0x08, 0x25, 0x8e, 0x62, 0xb1, 0x00, 0x00, 0x3b
};

// The help page is one self-contained HTML document with its styles inline, so it needs no second
// file. In the raw literal, quotes and line breaks stand for themselves, and only the closing
// parenthesis followed by html and a quote ends it; the text starts right after the opening
// parenthesis so that no blank line comes before the doctype. The list of chart types promises the
// order in which the Graph Type button steps, fifteen types from bars to running totals, so a
// change to that order in the viewer needs the same change here.
constexpr std::string_view help = R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Larkloom Statistics - Chart Help</title>
<style>
body { font-family: sans-serif; margin: 1.5em; line-height: 1.4; color: #222; }
h1 { font-size: 1.4em; border-bottom: 2px solid #36c; padding-bottom: .2em; }
h2 { font-size: 1.1em; color: #36c; margin-top: 1.4em; }
dt { font-weight: bold; margin-top: .5em; }
</style>
</head>
<body>
<h1>Working with the charts</h1>
<p>The statistics viewer draws three charts, one at a time: <b>Hits</b> (page views per day),
<b>Traffic</b> (kilobytes sent per day) and <b>Credits</b> (credits charged per day).
The days 1 to 31 run along the chart and each month you chose is one series in its own colour.
Rest the mouse on a bar or a point to see its day and value; a day without a value shows none.</p>

<h2>Months and year</h2>
<p><b>Months</b> chooses the months shown. Its <b>Year</b> list shows this year's months or last
year's, so that last December is still there in January.</p>

<h2>Chart types</h2>
<p><b>Graph Type</b> steps the visible chart on to the next type, in this order; after the last
it starts again with bars. Each chart keeps its own type for the next time you start the viewer.</p>
<dl>
<dt>Bars, Horizontal bars</dt><dd>the months' bars side by side for each day.</dd>
<dt>Lines, Lines with points, Smooth lines</dt><dd>one line a month; good for spotting trends.</dd>
<dt>Areas, Stacked areas</dt><dd>the area below each month's line; stacked, the top edge is the total.</dd>
<dt>Steps, Step areas</dt><dd>a day's value held until the next day.</dd>
<dt>Bars with the average</dt><dd>bars, with a dashed line for the average of the months shown.</dd>
<dt>Stacked bars, Horizontal stacked bars</dt><dd>the months on top of one another, so a bar is the day's total.</dd>
<dt>Percent bars</dt><dd>each day's bar is 100%, divided by the months' shares.</dd>
<dt>Points</dt><dd>one point a day and month, without lines.</dd>
<dt>Running totals</dt><dd>each month's line adds up its days, so its end is the month's total.</dd>
</dl>

<h2>Changing the format</h2>
<p>If your account may format the charts, double-click a chart, or right-click it and choose
<b>Format...</b>, to change its title, its type, whether the legend is shown, and each month's colour.
<b>Update</b> sends the visible chart's format to the server, where it becomes the layout that
every user's viewer starts with. <b>F1</b>, or <b>Help</b> in a chart's right-click menu, opens this page.</p>

<h2>Saving and printing</h2>
<dl>
<dt>Save</dt><dd>writes the visible chart as a bitmap (.BMP), a Windows metafile (.WMF), a PNG image,
an SVG drawing, or the days and values shown as CSV. A name typed without extension gets the
extension of the file type chosen in the dialog.</dd>
<dt>Print</dt><dd>opens the print dialog and prints the visible chart on one page.</dd>
</dl>

<h2>Whose statistics</h2>
<p>The viewer starts with your own site. If your account may, <b>Sites</b> lets you choose the
whole system, one hosted domain or another user instead; the window caption says which one you
are looking at, and the year chosen under <b>Months</b> stays.</p>
</body>
</html>
)html";

} // namespace

// A constant instead of the build or start time, so the stamp stays the same across restarts and
// rebuilds. It is shared by the built-in files: when the content of one changes, this value has to
// move too, or a copy compared by its stamp still counts as current. Noon with zero seconds is
// exact in the DOS time format, which counts seconds in steps of two.
protocol::DosStamp stamp() { return {protocol::packDate({2025, 1, 1}), protocol::packTime({12, 0, 0})}; }

// The span takes its length from the array, so zero bytes inside the image don't cut it short and
// no size has to be kept by hand. Nothing is copied: the view points at static data and stays
// valid for the whole run.
std::span<const unsigned char> emailGif() { return envelope; }

// Like emailGif, a view of static data that callers may keep. Its length is measured up to the
// terminating NUL, which isn't part of the view, so the page itself must not contain a NUL.
std::string_view chartHelp() { return help; }

} // namespace server::builtin
