#pragma once
// Where the main window's controls are, in its client area, on the desktop
// of XSession (its theme and fonts): the notebook's tabs, the "Settings"
// menu and its "Data log" item, and the Start and Stop buttons (from the
// right and bottom edges). The data-log dialog's text field has the focus
// when it opens; its "Enable" box and OK button.
namespace vemotest {

struct Spot {
  int x, y;
};
inline constexpr Spot kTabSource{40, 40}, kTabGraph{133, 40}, kTabLed{206, 40}, kTabCommand{300, 40},
    kTabSniffer{442, 40};
inline constexpr Spot kSettingsMenu{74, 12}, kDataLogItem{94, 112};
inline constexpr Spot kStartFromBottomRight{170, 44}, kStopFromBottomRight{60, 44};
inline constexpr Spot kLogEnable{136, 87}, kLogOk{152, 126};

inline constexpr const char* kMainTitle = "Vemo! Windows 64bit edition";

}  // namespace vemotest
