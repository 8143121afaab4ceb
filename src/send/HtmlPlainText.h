// The plain-text rendering of an HTML text that goes beside it in a message, for readers
// that show no HTML.
#pragma once

#include <string>
#include <string_view>

// The text without tags, scripts and styles; block elements and <br> end lines, entities
// of the common kind (&amp; &lt; &gt; &quot; &nbsp; &#NN; &#xNN;) are decoded to UTF-8, runs of
// white space inside a line become one blank. Lines are joined by CR LF.
std::string HtmlPlainText(std::string_view html);
