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

// The complete page, with its styles inline so that it needs no second file. The html delimiter
// lets quotes and brackets such as "(.BMP)" stand unescaped; only a closing bracket followed by
// html and a quote ends the text. The doctype follows the opening bracket directly, so the page
// doesn't start with a blank line. When this text changes, move the date in stamp() as well, or a
// local copy with the old stamp still counts as current.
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
<p>The statistics viewer draws three charts, one per page: <b>Hits</b> (page views per day),
<b>Traffic</b> (kilobytes sent per day) and <b>Credits</b> (credits charged per day).
Each chart has one column per day and one series per month that you selected.</p>

<h2>Chart types</h2>
<p>Pick a type from the chart type list to redraw the visible chart. The choice is kept for the
next time you start the viewer.</p>
<dl>
<dt>Bar and column charts</dt><dd>compare days side by side; the 3-D forms show the months one behind the other.</dd>
<dt>Line and step charts</dt><dd>show the course of a month; good for spotting trends.</dd>
<dt>Area charts</dt><dd>stack the months, so the top edge shows the total.</dd>
<dt>Pie charts</dt><dd>show the share of each day in the whole period.</dd>
<dt>XY and combination charts</dt><dd>mix lines and bars for a second view of the same data.</dd>
</dl>

<h2>Turning a 3-D chart</h2>
<p>A three-dimensional chart can be turned with the mouse to look at it from another side.</p>

<h2>Changing the format</h2>
<p>If your account may format the charts, you can change a chart's colours, fonts, titles and
legend, and select a series to work on it.
<b>Update</b> sends the visible chart's format to the server, where it becomes the layout that
every user's viewer starts with.</p>

<h2>Saving and printing</h2>
<dl>
<dt>Save</dt><dd>writes the visible chart as a picture: a bitmap (.BMP) or a metafile (.WMF).</dd>
<dt>Print</dt><dd>opens the print set-up for the visible chart and prints it.</dd>
</dl>

<h2>Whose statistics</h2>
<p>The viewer starts with your own site. If your account may, <b>Sites</b> lets you choose the
whole system, one hosted domain or another user instead; the window caption says which one you
are looking at.</p>
</body>
</html>
)html";

} // namespace

// Noon on 1 January 2025, which in the standard DOS layout is date 0x5A21 and time 0x6000. It is
// fixed rather than taken from the clock, so it stays the same across restarts. Both built-in
// files share it, so a new date makes local copies of both out of date.
protocol::DosStamp stamp() { return {protocol::packDate({2025, 1, 1}), protocol::packTime({12, 0, 0})}; }

// The span takes its length from the array. The picture contains zero bytes, so it must be handled
// by length and not as a C string.
std::span<const unsigned char> emailGif() { return envelope; }

// The view refers to static text: it stays valid for the whole run and nobody has to free it.
std::string_view chartHelp() { return help; }

} // namespace server::builtin
