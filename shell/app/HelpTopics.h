// Which page of help.chm the main window's help command opens: the topic of
// the page in front (the mode page and, inside it, the option page), and the
// file's first page for everything else. Portable; opening the help is the
// main form's (Commands_win.cpp).
#pragma once

// The page help.chm opens at when no page has a topic of its own.
extern const char kHelpIndexTopic[];

// modePage: PageControl1's page (0 record mode, 1 generate mode); recordPage
// and generatePage: the inner pages of PageControl2 and PageControl3.
const char* helpTopicForPage(int modePage, int recordPage, int generatePage);
