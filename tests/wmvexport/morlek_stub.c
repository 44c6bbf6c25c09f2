/* A WMV helper library that binds and does nothing: with it beside the
   program (and the prefix's Windows Media runtime) the WMV commands are
   offered. Every entry answers 0; the export under test never calls them. */
#define ENTRY(name) __declspec(dllexport) int name(void) { return 0; }
ENTRY(wmvjqwmvjiequ)
ENTRY(createwmvgetframe)
ENTRY(deletewmvgetframe)
ENTRY(wmvgfgetmainframe)
ENTRY(wmvgfgetframe)
ENTRY(wmvgfgetnextframe)
ENTRY(wmvgfgetpremainframe)
ENTRY(wmvgfgetnextmainframe)
ENTRY(createwmvhecheng)
ENTRY(deletewmvhecheng)
ENTRY(wmvhcwmvhecheng)
ENTRY(wmvhcaddfile)
ENTRY(wmvhcdeletefile)
ENTRY(wmvhcdeleteallfiles)
ENTRY(wmvhcchangefileposition)
ENTRY(getwmvfirstvideoframe)
ENTRY(deletefirstvideoframecp)
ENTRY(startlx)
ENTRY(nowlx)
ENTRY(stoplx)
