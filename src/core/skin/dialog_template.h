#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skin_geometry.h"

namespace kestrone {

// One control statement of a dialog template, with the style bits the resource compiler would
// store for it (the statement's default bits combined with the ones written).
struct DialogControl {
    // "LTEXT", "CTEXT", "RTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX",
    // "EDITTEXT", "COMBOBOX", "GROUPBOX" or "CONTROL".
    std::string kind;
    // CONTROL only: "Button", "Static", "Edit", "ComboBox", "msctls_trackbar32",
    // "msctls_progress32" (the built-in names in any case and the *_CLASS aliases are
    // normalised to these), or any other class as written.
    std::string className;
    std::string text;  // UTF-8
    int id = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int line = 0;  // of the statement's first token
};

struct DialogTemplate {
    int id = 0;
    bool ex = false;  // DIALOGEX
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::string caption;
    int fontPoints = 0;  // 0: no FONT statement
    std::string fontFace;
    int fontWeight = 0;  // 0: the face's normal weight
    bool fontItalic = false;
    std::vector<DialogControl> controls;
    // Where the template came from, so later stages can name "file:line" too.
    std::string fileName;
    int line = 0;
};

// Window-system style bits used by the templates and their builder.
namespace dlg_style {
inline constexpr std::uint32_t kChild = 0x40000000;
inline constexpr std::uint32_t kVisible = 0x10000000;
inline constexpr std::uint32_t kDisabled = 0x08000000;
inline constexpr std::uint32_t kBorder = 0x00800000;
inline constexpr std::uint32_t kGroup = 0x00020000;
inline constexpr std::uint32_t kTabStop = 0x00010000;
inline constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT

inline constexpr std::uint32_t kSsTypeMask = 0x1F;
inline constexpr std::uint32_t kBsTypeMask = 0x0F;
inline constexpr std::uint32_t kBsPushLike = 0x1000;
inline constexpr std::uint32_t kBsMultiLine = 0x2000;
inline constexpr std::uint32_t kEsCenter = 0x1;
inline constexpr std::uint32_t kEsRight = 0x2;
inline constexpr std::uint32_t kEsMultiLine = 0x4;
inline constexpr std::uint32_t kEsPassword = 0x20;
inline constexpr std::uint32_t kEsAutoHScroll = 0x80;
inline constexpr std::uint32_t kEsReadOnly = 0x800;
inline constexpr std::uint32_t kEsNumber = 0x2000;
inline constexpr std::uint32_t kCbsTypeMask = 0x3;
inline constexpr std::uint32_t kCbsDropDownList = 0x3;
inline constexpr std::uint32_t kTbsAutoTicks = 0x1;
inline constexpr std::uint32_t kTbsVert = 0x2;
inline constexpr std::uint32_t kTbsLeft = 0x4;  // also TBS_TOP
inline constexpr std::uint32_t kTbsBoth = 0x8;
inline constexpr std::uint32_t kTbsNoTicks = 0x10;
inline constexpr std::uint32_t kPbsVertical = 0x4;
}  // namespace dlg_style

// Reads every DIALOG and DIALOGEX definition of a resource script. On a malformed script
// `error` is "<fileName>:<line>: <what is wrong>", `out` is left unchanged and the result is
// false. Named identifiers other than the built-in constants are errors (#define lines are
// skipped, not evaluated).
bool ParseDialogTemplates(std::string_view text, const std::string& fileName,
                          std::vector<DialogTemplate>& out, std::string& error);

// The first template with that number, or nullptr.
const DialogTemplate* FindDialog(const std::vector<DialogTemplate>& templates, int id);

// The pixel size of the dialog units of a font: x is a quarter, y an eighth of a unit.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// (a * b) / c rounded half away from zero, as the window system's MulDiv; c == 0 gives -1.
int MulDivRound(int a, int b, int c);

// A rectangle in dialog units in pixels, as the dialog manager places controls: position and
// size are converted each on its own (x * base.x / 4, y * base.y / 8, rounded), so a control's
// width does not depend on where it sits.
SkinRect DluToPixels(int x, int y, int cx, int cy, DialogBaseUnits base);

}  // namespace kestrone
