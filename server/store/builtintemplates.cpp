// SPDX-License-Identifier: MIT
#include "builtintemplates.h"

namespace server {

namespace {

// Holds the text of four home page templates and hands them out as one table; nothing here parses
// or fills them. In each body, a NAME=question line under [questions] pairs with the _NAME_ marks
// in the page after [html]: the answer to CITY belongs where _CITY_ stands. A name may be used
// more than once, as FULLNAME is in the title and the heading. _EMAIL_, _USERID_, _HOME_ and
// _TIMEDATE_ have no question, so their values have to come from somewhere other than the user's
// answers.
constexpr std::string_view personal = R"tpl([questions]
FULLNAME=What is your name?
CITY=Where do you live?
ABOUT=Tell your visitors a little about yourself.
HOBBIES=What do you like to do in your free time?
FAVURL=The address of a favourite web site (for example http://www.example.com)
FAVNAME=What should the link to that site say?
[html]
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>_FULLNAME_ - Home Page</title>
<style>
body { margin: 0; font-family: Georgia, serif; background: #f3efe6; color: #2b2b2b; }
header { background: #2f4f6f; color: #fff; padding: 2em 1em; text-align: center; }
header h1 { margin: 0; font-size: 2.2em; letter-spacing: .03em; }
header p { margin: .4em 0 0; color: #cfe0f0; }
main { max-width: 42em; margin: 2em auto; background: #fff; padding: 1.5em 2em; border-radius: 6px; box-shadow: 0 1px 4px rgba(0,0,0,.15); }
h2 { color: #2f4f6f; border-bottom: 1px solid #d8d0bf; padding-bottom: .2em; }
footer { text-align: center; font-size: .85em; color: #777; padding: 1em; }
a { color: #2f6f9f; }
</style>
</head>
<body>
<header>
<h1>_FULLNAME_</h1>
<p>Welcome to my home page, written from _CITY_.</p>
</header>
<main>
<h2>About me</h2>
<p>_ABOUT_</p>
<h2>In my free time</h2>
<p>_HOBBIES_</p>
<h2>A site I like</h2>
<p><a href="_FAVURL_">_FAVNAME_</a></p>
<h2>Write to me</h2>
<p>Drop me a line: _EMAIL_ (_USERID_ on the BBS)</p>
</main>
<footer>_HOME_ | Last updated _TIMEDATE_</footer>
</body>
</html>
)tpl";

// The photo's name is fixed: FAMILY.JPG in the img tag has no underscores around it and is not a
// mark for an answer. The first question tells the user to upload the picture under exactly this
// name, so the two places must change together, and the picture count of 1 in the table below
// belongs to this one image. _FAMILY_ itself is used in the title, the banner and the image's
// alternative text.
constexpr std::string_view family = R"tpl([questions]
FAMILY=What is your family's name? (Upload your photo as FAMILY.JPG)
TOWN=Which town is your home?
MEMBERS=Who is in the family?
NEWS=What is new with the family?
PETS=Any pets? Tell us about them.
[html]
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>The _FAMILY_ Family</title>
<style>
body { margin: 0; font-family: Verdana, sans-serif; background: #fff8ee; color: #3a2e22; }
.banner { background: linear-gradient(#e8914a, #c8642a); color: #fff; text-align: center; padding: 1.8em 1em; }
.banner h1 { margin: 0; font-size: 2.4em; text-shadow: 1px 1px 2px rgba(0,0,0,.3); }
.banner p { margin: .3em 0 0; }
.page { max-width: 44em; margin: 1.5em auto; padding: 0 1em; }
.photo { text-align: center; margin: 1em 0 1.5em; }
.photo img { max-width: 100%; border: 6px solid #fff; box-shadow: 0 2px 6px rgba(0,0,0,.25); }
.box { background: #fff; border-left: 5px solid #e8914a; padding: .8em 1.2em; margin-bottom: 1em; }
.box h2 { margin: 0 0 .3em; font-size: 1.15em; color: #c8642a; }
.foot { text-align: center; font-size: .8em; color: #8a7a66; margin: 2em 0 1em; }
</style>
</head>
<body>
<div class="banner">
<h1>The _FAMILY_ Family</h1>
<p>Greetings from _TOWN_!</p>
</div>
<div class="page">
<div class="photo"><img src="FAMILY.JPG" alt="The _FAMILY_ family"></div>
<div class="box"><h2>Who we are</h2><p>_MEMBERS_</p></div>
<div class="box"><h2>Family news</h2><p>_NEWS_</p></div>
<div class="box"><h2>Our pets</h2><p>_PETS_</p></div>
<div class="box"><h2>Say hello</h2><p>_EMAIL_ Send us a note, or find _USERID_ on the BBS.</p></div>
<p class="foot">_HOME_ | Page made _TIMEDATE_</p>
</div>
</body>
</html>
)tpl";

// Each of the six questions has its mark in the page. The lead line reads "at it for _SINCE_", so
// the question asks for a length of time: "ten years" fits the sentence, a starting year would
// not. LINKURL goes inside the href attribute and LINKNAME is the visible text of the same link,
// so swapping them would break the link.
constexpr std::string_view hobby = R"tpl([questions]
TOPIC=What is your hobby or club about?
SINCE=How long have you been at it?
WHY=What do you enjoy most about it?
TIPS=A tip for beginners
LINKURL=Address of a good web site on the topic
LINKNAME=Name of that web site
[html]
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>_TOPIC_</title>
<style>
body { margin: 0; font-family: "Trebuchet MS", Helvetica, sans-serif; background: #10222e; color: #e6eef2; }
.wrap { max-width: 46em; margin: 0 auto; padding: 2em 1em; }
h1 { font-size: 2.3em; margin: 0 0 .2em; color: #7fd3c4; }
.lead { font-size: 1.1em; color: #b5cbd6; margin-top: 0; }
.card { background: #1a3444; border-radius: 8px; padding: 1em 1.4em; margin: 1.2em 0; }
.card h2 { margin: 0 0 .4em; font-size: 1.1em; text-transform: uppercase; letter-spacing: .08em; color: #f2c46d; }
a { color: #7fd3c4; }
.small { font-size: .8em; color: #7d97a5; text-align: center; margin-top: 2em; }
</style>
</head>
<body>
<div class="wrap">
<h1>_TOPIC_</h1>
<p class="lead">A page by _USERID_ - at it for _SINCE_.</p>
<div class="card"><h2>Why I love it</h2><p>_WHY_</p></div>
<div class="card"><h2>Tip for beginners</h2><p>_TIPS_</p></div>
<div class="card"><h2>Learn more</h2><p><a href="_LINKURL_">_LINKNAME_</a></p></div>
<div class="card"><h2>Get in touch</h2><p>_EMAIL_ Questions and stories are welcome.</p></div>
<p class="small">_HOME_ | Updated _TIMEDATE_</p>
</div>
</body>
</html>
)tpl";

// COMPANY appears three times, in the title, the heading and the bottom line, so renaming the
// question means changing every one of them. The third column mixes two answers, ADDRESS and
// PHONE, with _EMAIL_, which isn't asked for. The columns wrap below each other on a narrow
// screen, because each wants at least 14em before it shares a row.
constexpr std::string_view business = R"tpl([questions]
COMPANY=What is the name of your business?
SLOGAN=Your slogan in one line
SERVICES=What do you offer?
HOURS=When are you open?
PHONE=Telephone number
ADDRESS=Where can customers find you?
[html]
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>_COMPANY_</title>
<style>
body { margin: 0; font-family: Arial, Helvetica, sans-serif; background: #eef1f4; color: #222; }
.top { background: #14213d; color: #fff; padding: 2.2em 1em; text-align: center; }
.top h1 { margin: 0; font-size: 2.5em; }
.top p { margin: .4em 0 0; color: #fca311; font-size: 1.2em; font-style: italic; }
.grid { max-width: 50em; margin: 2em auto; padding: 0 1em; display: flex; flex-wrap: wrap; gap: 1em; }
.col { flex: 1 1 14em; background: #fff; border-top: 4px solid #fca311; padding: 1em 1.2em; }
.col h2 { margin-top: 0; font-size: 1.1em; color: #14213d; }
.bottom { text-align: center; font-size: .8em; color: #666; padding: 1em; }
</style>
</head>
<body>
<div class="top">
<h1>_COMPANY_</h1>
<p>_SLOGAN_</p>
</div>
<div class="grid">
<div class="col"><h2>What we offer</h2><p>_SERVICES_</p></div>
<div class="col"><h2>Opening hours</h2><p>_HOURS_</p></div>
<div class="col"><h2>Visit or call</h2><p>_ADDRESS_<br>Telephone: _PHONE_<br>E-mail: _EMAIL_</p></div>
</div>
<p class="bottom">_HOME_ | _COMPANY_ on the BBS: _USERID_ | _TIMEDATE_</p>
</body>
</html>
)tpl";

// The fields are name, title, picture count and body, and the order of the rows is the order of
// the catalog. The limits of 11 and 51 characters are not checked here, so a new row has to keep
// them by hand; the longest name now has 8 characters and the longest title 24. The bodies are
// views of the literals above, not copies.
constexpr BuiltinTemplate templates[] = {
    {"PERSONAL", "Personal home page", 0, personal},
    {"FAMILY", "Family page with a photo", 1, family},
    {"HOBBY", "Hobby or club page", 0, hobby},
    {"BUSINESS", "Small business page", 0, business},
};

} // namespace

// The length comes from the array, so a new row is handed out without a count to update. The span
// and the views in it refer to static data and stay valid for the whole run.
std::span<const BuiltinTemplate> builtinTemplates() { return templates; }

} // namespace server
