/*
 * Returns the help page as one fixed HTML text built into the program, not read from a file.
 */
#include "app/HelpText.h"

std::string HelpText()
{
    // A raw string literal, so the quotes, tags and line breaks of the HTML need no escapes. Any
    // edit must keep it valid HTML.
    return R"(<html><body>
<h2>Tarnwel Brisko</h2>
<p>Brisko sends mail through an SMTP server and collects mail from a POP3 server. Every
message is kept as a file in the Postoffice of the data folder.</p>
<h3>Views</h3>
<ul>
<li><b>Postinput</b>: list the waiting messages, collect them and show the Postoffice.</li>
<li><b>eMail display</b>: read a message with its attachments.</li>
<li><b>Postoutput</b>: write, queue and send messages.</li>
<li><b>eMail Editor</b>: edit the text of a message as rich text or HTML.</li>
<li><b>Admin</b>: move, back up and search the mail folders.</li>
</ul>
<h3>Connection</h3>
<p><b>Dial</b> opens the connection of the active connection set, <b>Stop</b> ends the
running operation. <b>Entry</b> (F11) selects another connection set, F12 edits the sets.
With <b>Auto</b> checked Brisko dials and hangs up by itself.</p>
<p>A double click on the message line shows the session protocol.</p>
</body></html>)";
}
