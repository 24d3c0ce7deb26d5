#pragma once

// The look of the client in one table: its colours, corner radii, border widths, text sizes and weights, gaps,
// paddings and the sizes of its controls. The theme's style sheet is filled from these names and the widgets
// that paint themselves read them, so a value changed here changes everywhere it shows. Plain numbers only
// (colours are ARGB), so the sample data of the core can name a colour too.
#include <QMargins>
#include <QtGlobal>

namespace AppTheme {

// --- Colours -------------------------------------------------------------------------------------------------
inline constexpr quint32 windowBackground = 0xFF060A14;
inline constexpr quint32 rail = 0xFF050811;
inline constexpr quint32 surface = 0xFF0B1220; // cards, panels, header bars, input fields
inline constexpr quint32 dialog = 0xFF0F172A;  // dialog backgrounds, the live-session box
inline constexpr quint32 sessionBody = 0xFF030712;
inline constexpr quint32 border = 0xFF152238;
inline constexpr quint32 primary = 0xFF0066FF;
inline constexpr quint32 navSelected = 0xFF0B4FB3;
inline constexpr quint32 accent = 0xFF00E5FF; // cyan: icons, desk IDs, durations
inline constexpr quint32 live = 0xFF00F076;   // green: connected, live
inline constexpr quint32 acceptGreen = 0xFF10B981;
inline constexpr quint32 danger = 0xFFEF4444; // red: end session, errors
inline constexpr quint32 redAccent = 0xFFFF5252;
inline constexpr quint32 textSecondary = 0xFF94A3B8;
inline constexpr quint32 textTertiary = 0xFF5A6980;
inline constexpr quint32 orange = 0xFFFF9800;
inline constexpr quint32 amber = 0xFFFFC107;       // the primary amber of the Material palette: folders, tables, stars
inline constexpr quint32 windowsBlue = 0xFF00ADEF; // the OS icon of a Windows machine
inline constexpr quint32 linuxOrange = 0xFFE95420; // the OS icon of every other machine (Ubuntu's orange)
inline constexpr quint32 debianRed = 0xFFD70A53;   // the icon of the Debian machine among the saved devices
inline constexpr quint32 error = 0xFFCF6679;
inline constexpr quint32 background = 0xFF121212;
inline constexpr quint32 defaultNotice = 0xFF323232;
inline constexpr quint32 white = 0xFFFFFFFF;
inline constexpr quint32 black = 0xFF000000;

// How strongly a colour tints what it lies on.
namespace Tint {
inline constexpr qreal hover = 0.04;      // white over a tile or row under the mouse
inline constexpr qreal press = 0.08;      // white over it while pressed
inline constexpr qreal railHover = 0.05;  // white over a rail item under the mouse
inline constexpr qreal railPress = 0.10;  // white over it while pressed
inline constexpr qreal faint = 0.06;      // the fill of the import dialog's large tile
inline constexpr qreal fill = 0.10;       // the fill of a tinted pill or info box
inline constexpr qreal badge = 0.12;      // the fill of an icon badge
inline constexpr qreal badgeEdge = 0.25;  // the edge of an icon badge
inline constexpr qreal edge = 0.30;       // the edge of a tinted pill or info box
inline constexpr qreal emblemEdge = 0.40; // the edge of a prompt's emblem
inline constexpr qreal barrier = 0.6;     // black over the window behind a dialog
inline constexpr qreal glass = 0.75;      // the panel colour of a feature badge over the hero picture
inline constexpr qreal strongEdge = 0.45; // the edge of the Settings page's connection chip
inline constexpr qreal dim = 0.54;        // black over the window behind a prompt: the toolkit's usual dimming
} // namespace Tint

// --- Border widths -------------------------------------------------------------------------------------------
namespace Border {
inline constexpr qreal hairline = 1;    // cards, fields, buttons, dividers
inline constexpr qreal panel = 1.5;     // the edge of a dialog, a prompt and the session window
inline constexpr qreal focusRing = 1.5; // the keyboard focus ring of a painted control
inline constexpr int tileFocus = 2;     // the ring around the white tile of a QR code
} // namespace Border

// --- Corner radii --------------------------------------------------------------------------------------------
namespace Radius {
inline constexpr qreal bar = 2;         // the ends of a progress bar
inline constexpr qreal line = 3;        // the ring around the console's current line
inline constexpr qreal smallButton = 4; // the Send and Get buttons of a file row
inline constexpr qreal tag = 5;         // a small tinted tag (HOST, a latency)
inline constexpr qreal control = 6;     // buttons and strips on a card, filter chips, file rows
inline constexpr qreal field = 8;       // fields, buttons, boxes, menus
inline constexpr qreal logo = 8;        // the brand mark's tile
inline constexpr qreal tile = 10;       // rail items, protocol buttons, tiles, info boxes
inline constexpr qreal card = 12;       // cards, panes, the console
inline constexpr qreal largeCard = 14;  // the Connect section's ID card and dial panel
inline constexpr qreal pill = 14;       // chips with an icon
inline constexpr qreal dialog = 16;     // dialogs, prompts, the session window
inline constexpr qreal scrollHandle = 5;
} // namespace Radius

// --- Text ------------------------------------------------------------------------------------------------------
// Weights on the scale of QFont::Weight.
namespace Weight {
inline constexpr int regular = 400;
inline constexpr int medium = 500;
inline constexpr int semiBold = 600;
inline constexpr int bold = 700;
inline constexpr int extraBold = 800;
inline constexpr int black = 900;
} // namespace Weight

// Letter spacing of the desk IDs: relative to the size on the ID card, in pixels on the Settings page.
inline constexpr qreal deskIdSpacing = 0.1;
inline constexpr int settingsDeskIdSpacing = 4;

// Pixel sizes of the faces.
namespace FontSize {
inline constexpr int tiny = 10;    // the Send and Get buttons, small badges
inline constexpr int small = 11;   // sizes, addresses, meta lines under a title
inline constexpr int caption = 12; // secondary lines, chips, the status line
inline constexpr int body = 13;    // the interface's own size
inline constexpr int large = 14;   // card titles, notices, emphasised lines
inline constexpr int larger = 15;
inline constexpr int cardHeading = 16; // the heading of a settings card
inline constexpr int dialogTitle = 17;
inline constexpr int sectionTitle = 18; // the title of a section's page
inline constexpr int sessionTitle = 20;
inline constexpr int placeholderTitle = 22;
inline constexpr int pageTitle = 24;     // the Settings page's title
inline constexpr int deskIdCompact = 28; // the desk ID on the Settings page
inline constexpr int deskId = 30;        // the desk ID on the Connect section's ID card
inline constexpr int heroTitle = 40;     // the Connect section's "Marlox Torvane"
} // namespace FontSize

// --- Gaps between neighbours, in pixels ------------------------------------------------------------------------
namespace Gap {
inline constexpr int hairline = 1;       // two lines of one small block
inline constexpr int stacked = 2;        // a title and the line under it
inline constexpr int close = 3;          // lines of a row's text, a glyph and its text in a small button
inline constexpr int actions = 5;        // the three actions of a saved-device card
inline constexpr int tight = 4;          // items of a list, lines of a block
inline constexpr int small = 6;          // a dot and its text, the parts of a badge
inline constexpr int related = 8;        // controls of one group, an icon and its title
inline constexpr int row = 10;           // an icon and the text beside it in a row, buttons of a row
inline constexpr int group = 12;         // groups inside a card, an icon tile and its titles
inline constexpr int loose = 14;         // parts of a card that stand apart
inline constexpr int block = 16;         // blocks of a page, cards side by side
inline constexpr int wide = 18;          // a page's header and what follows it
inline constexpr int section = 20;       // cards of a page
inline constexpr int heroBadges = 22;    // the hero band's subtitle and its badges
inline constexpr int emptyDevices = 28;  // above and below the text of an empty saved-devices list
inline constexpr int emptySessions = 48; // above and below the text of an empty sessions list
inline constexpr int page = 24;          // a page's margin, the widest gap
} // namespace Gap

// --- Paddings: the room inside a box, left, top, right, bottom --------------------------------------------------
namespace Padding {
inline constexpr QMargins none{0, 0, 0, 0};
inline constexpr QMargins page{Gap::page, Gap::page, Gap::page,
                               Gap::page}; // Devices, Sessions, File Transfer, Terminal
inline constexpr QMargins settingsPage{32, 28, 32, 32};
inline constexpr QMargins connectPage{32, 20, 32, 32};
inline constexpr QMargins placeholderPage{32, 28, 32, 28};
inline constexpr QMargins panel{16, 16, 16, 16};   // panes, activity and device cards
inline constexpr QMargins card{25, 23, 25, 23};    // a settings card: 24 by 22 inside its one-pixel edge
inline constexpr QMargins infoBox{12, 10, 12, 10}; // a tinted box with an icon and a line of help
inline constexpr QMargins tile{12, 10, 12, 10};    // a preset tile of the import dialog
inline constexpr QMargins fileRow{10, 8, 10, 8};
inline constexpr QMargins listRow{0, 12, 0, 12}; // a row of a list on a card: a switch, a recording
inline constexpr QMargins notice{16, 14, 16, 14};
inline constexpr QMargins recordings{18, 6, 18, 6};
inline constexpr QMargins uploadTile{16, 20, 16, 20};
inline constexpr QMargins strip{10, 7, 10, 7};       // the unattended-access strip of a device card
inline constexpr QMargins deskIdBox{21, 13, 21, 13}; // the Settings page's desk ID, inside its one-pixel edge
inline constexpr QMargins tabBox{4, 4, 4, 4};
inline constexpr QMargins chooser{4, 2, 4, 2};        // the box around a drop-down
inline constexpr QMargins targetChooser{12, 2, 4, 2}; // the same with a glyph before the drop-down
inline constexpr QMargins badge{10, 6, 12, 6};
inline constexpr QMargins console{1, 4, 4, 1}; // the console inside its panel, the scroll bar against the edge
inline constexpr QMargins commandLine{14, 8, 6, 6};
inline constexpr QMargins tagChip{7, 2, 7, 2}; // the small grey chips of a saved-device card
inline constexpr QMargins savedDeviceCard{12, 13, 12, 13};
inline constexpr QMargins pairingDialog{24, 22, 24, 14};
inline constexpr QMargins stepsBox{14, 12, 14, 12};
inline constexpr QMargins heroBand{0, 28, 0, 20};
inline constexpr QMargins featureBadge{12, 9, 16, 9};
inline constexpr QMargins idCard{20, 18, 20, 16};
inline constexpr QMargins dialPanel{20, 18, 20, 20};
inline constexpr QMargins deskIdRow{16, 0, 8, 0};
inline constexpr QMargins settingsRowButton{6, 6, 6, 6};
inline constexpr QMargins prompt{28, 28, 28, 24};
inline constexpr QMargins detailsBox{16, 14, 16, 14}; // a prompt's details of the call
inline constexpr QMargins activeSession{18, 16, 18, 16};
inline constexpr QMargins sessionHeader{16, 0, 12, 1}; // the session window's header, above its dividing line
inline constexpr QMargins statsChip{10, 5, 10, 5};
inline constexpr QMargins sessionMessage{40, 24, 40, 24}; // the session window's progress and error views
} // namespace Padding

// The room the style sheet keeps inside its controls, around their text (left, top, right, bottom).
namespace ControlPadding {
inline constexpr QMargins toolTip{4, 4, 4, 4};
inline constexpr QMargins field{10, 6, 10, 6};
inline constexpr QMargins bareField{4, 4, 4, 4};
inline constexpr QMargins bareDropDown{6, 4, 6, 4};
inline constexpr QMargins button{14, 7, 14, 7};      // a plain button, a tab of the sub-tabs, a disconnect
inline constexpr QMargins largeButton{20, 8, 20, 8}; // primary and secondary buttons
inline constexpr QMargins endButton{14, 6, 14, 6};
inline constexpr QMargins answer{12, 8, 12, 8};     // accept and decline
inline constexpr QMargins cardButton{10, 5, 10, 5}; // buttons on a card, outline pills
inline constexpr QMargins narrowButton{5, 4, 5, 4}; // three actions sharing a narrow card
inline constexpr QMargins link{6, 3, 6, 3};
inline constexpr QMargins chip{12, 5, 12, 5};
inline constexpr QMargins filterChip{12, 6, 12, 6};
inline constexpr QMargins toolButton{3, 3, 3, 3};
inline constexpr QMargins menu{4, 4, 4, 4};
inline constexpr QMargins menuItem{12, 7, 28, 7};
inline constexpr QMargins tag{7, 2, 7, 2};
} // namespace ControlPadding

// --- Sizes of controls ------------------------------------------------------------------------------------------
namespace Size {
inline constexpr int statusDot = 8;
inline constexpr int smallButton = 30; // the actions of a device card
inline constexpr int cardButton = 32;  // the actions of a saved-device card
inline constexpr int button = 36;      // dialog buttons, the saved devices' controls
inline constexpr int field = 38;       // the settings fields
inline constexpr int connectButton = 40;
inline constexpr int largeButton = 42; // the save button, the password field
inline constexpr int tallControl = 44; // the dial input and its buttons, a prompt's answers
inline constexpr int deskIdBox = 56;
inline constexpr int qrThumbnailTile = 56; // the white tile of the ID card's QR code
inline constexpr int protocolButtonMinimum = 60;
inline constexpr int saveButtonWidth = 200;
inline constexpr int searchMinimum = 120; // the saved devices' search field, below the title
inline constexpr int searchWidth = 220;   // the same beside the title, and the Devices section's search box
inline constexpr int deviceSearchHeight = 34;
inline constexpr int searchGlyphLeft = 10; // the magnifier inside a search field
inline constexpr int searchGlyphGap = 4;   // between the magnifier and the text
inline constexpr int closeButtonWidth = 120;
inline constexpr int liveBoxMaxWidth = 860;
inline constexpr int liveBoxMaxHeight = 520;
inline constexpr int promptWidth = 440;
inline constexpr int sessionBadge = 44; // the circle before an active session's target
inline constexpr int sessionHeader = 52;
inline constexpr int scrollBar = 10;
inline constexpr int scrollHandle = 24; // the shortest a scroll bar's handle gets
inline constexpr int dropDownArrow = 20;
} // namespace Size

// --- Icon sizes (the glyph's square) ----------------------------------------------------------------------------
namespace IconSize {
inline constexpr int arrow = 11; // the arrow of a Send or Get button
inline constexpr int text = 14;  // a glyph beside small text
inline constexpr int small = 16;
inline constexpr int row = 18; // rail items, pane headers, info boxes
inline constexpr int medium = 20;
inline constexpr int tile = 22;  // card headings, preset tiles
inline constexpr int large = 24; // device cards, dialog headings
inline constexpr int upload = 34;
inline constexpr int emblem = 36;     // the glyph of a prompt's or an error's emblem
inline constexpr int liveEmblem = 44; // the glyph of the live view's emblem
} // namespace IconSize

// Sizes of the tinted circles and squares behind a glyph.
namespace BadgeSize {
inline constexpr int sessionHeader = 34; // the session window's header
inline constexpr int settingsRow = 36;   // the Unattended Access row
inline constexpr int recording = 40;     // a recording's row
inline constexpr int emblem = 72;        // a prompt's or an error's emblem
inline constexpr int liveEmblem = 88;    // the live view's emblem
} // namespace BadgeSize

// --- The window's rail -------------------------------------------------------------------------------------------
namespace Rail {
inline constexpr int width = 220;
inline constexpr QMargins padding{16, 20, 16, 16}; // the brand mark and the items, inside the rail
inline constexpr int logoGap = 28;                 // from the top of the brand mark's tile to the first item
inline constexpr QMargins statusPadding{8, 12, 8, 0};
inline constexpr int itemWidth = 188;
inline constexpr int itemHeight = 40;
inline constexpr int itemIconLeft = 14;
inline constexpr int itemTextRight = 10;
} // namespace Rail

// --- The sections' own pieces -----------------------------------------------------------------------------------
namespace Hero {
inline constexpr int pictureTop = 12;   // the globe's box below the band's top
inline constexpr int pictureRight = 16; // and left of its right edge
inline constexpr int pictureWidth = 380;
inline constexpr int pictureHeight = 185;
inline constexpr int pictureBelow = 8;      // room kept under the globe's box
inline constexpr int gapToText = 24;        // the globe keeps this far right of the title and badges
inline constexpr int narrowestPicture = 96; // less than this of the globe is not worth drawing
} // namespace Hero

namespace TransferRow {
inline constexpr int margin = 6; // above and below a row
inline constexpr int lineGap = 6;
inline constexpr int barHeight = 4;
inline constexpr int iconGap = 6;
inline constexpr int stateGap = 8;
} // namespace TransferRow

namespace TransferButton {
inline constexpr int height = 22;
inline constexpr int paddingX = 8;
inline constexpr int arrowGap = 3;
} // namespace TransferButton

// The live view of a file session: two panes and the transfers under them, in the live view's box.
namespace FilesView {
inline constexpr QMargins content{12, 12, 12, 12}; // the panes and the transfers, inside the box
inline constexpr QMargins pane{12, 10, 12, 10};    // the panes and the transfers card: narrower than a section's
inline constexpr int splitterHandle = 10;          // between the panes and the transfers
inline constexpr int dateFromWidth = 420;          // a file row shows its date from this width on
inline constexpr QMargins host{20, 18, 20, 16};    // the host's controls, inside the box
inline constexpr qreal selected = 0.22;            // blue over a selected file or transfer row
inline constexpr qreal selectedEdge = 0.70;        // the edge of a selected file row
} // namespace FilesView

namespace ProtocolButton {
inline constexpr int padding = 10;
inline constexpr int glyph = 16;
inline constexpr int iconGap = 6;
inline constexpr int subtitleGap = 10; // between title and subtitle on one line
} // namespace ProtocolButton

namespace Session {
inline constexpr int shadowMargin = 16; // room around the session window for its shadow
inline constexpr int shadowOffset = 6;  // the shadow lies this much lower
inline constexpr int shadowAlpha = 14;  // of 255, at the window's edge
inline constexpr int preferredWidth = 1000;
inline constexpr int preferredHeight = 680;
inline constexpr int minimumWidth = 480;
inline constexpr int minimumHeight = 360;
} // namespace Session

// --- The toolkit's own pieces -----------------------------------------------------------------------------------
namespace Dialog {
inline constexpr int side = 20;                              // from the panel's edge to its content, left and right
inline constexpr QMargins header{side, 18, 14, 14};          // around the icon, the titles and the close button
inline constexpr QMargins body{side, 4, side - 10, 8};       // the page keeps the scroll bar's room at the right
inline constexpr QMargins bodyAlone{side, 4, side - 10, 20}; // with no row of buttons below it
inline constexpr QMargins buttons{side, 12, side, 20};
inline constexpr int iconTile = 40; // the tinted square behind the header's icon
inline constexpr int minimumWidth = 280;
inline constexpr int minimumBody = 80;         // the body scrolls down to a few lines, never less
inline constexpr int windowInset = 24;         // the smallest gap to the window's edges
inline constexpr int qrMaximumWidth = 380;     // the device QR code dialog
inline constexpr int importMaximumWidth = 420; // the import dialog
inline constexpr int maximumHeight = 520;
} // namespace Dialog

namespace Notice {
inline constexpr int floatingMargin = 16; // a floating notice's gap to the window's edges
inline constexpr int maxFloatingWidth = 560;
} // namespace Notice

namespace Switch {
inline constexpr int trackWidth = 44;
inline constexpr int trackHeight = 24;
inline constexpr int knobInset = 3;
inline constexpr int focusMargin = 3; // room for the focus ring around the track
inline constexpr int focusGap = 2;    // between the track and its focus ring
} // namespace Switch

namespace Qr {
inline constexpr int thumbnail = 48;      // the code on the ID card
inline constexpr int thumbnailBorder = 4; // white around it
inline constexpr int code = 130;          // the code in the device QR dialog
inline constexpr int tileBorder = 12;     // white around the dialog's code
} // namespace Qr

namespace Chip {
inline constexpr QMargins padding{10, 0, 12, 0}; // a status pill: before its dot, after its text
inline constexpr int height = 28;
inline constexpr QMargins onlinePadding{8, 0, 10, 0}; // a device card's "Online" badge
inline constexpr int onlineHeight = 22;
inline constexpr QMargins connectionPadding{13, 7, 15, 7}; // the Settings page's connection chip
inline constexpr int chevron = 18;                         // a drop-down's arrow
inline constexpr int chevronInset = 4;
} // namespace Chip

namespace Logo {
inline constexpr int tile = 32;       // the brand mark's tile, as the rail shows it
inline constexpr int glowMargin = 10; // room around the tile for its glow
inline constexpr int glowOffset = 2;  // the glow lies this much lower
inline constexpr int glowBlur = 10;
inline constexpr qreal glowStrength = 0.35;
inline constexpr int initialSize = 20; // the fallback's letter, on a tile of 32
inline constexpr int wordSize = 16;    // "MARLOX"
inline constexpr int subwordSize = 9;  // "TORVANE"
inline constexpr qreal wordSpacing = 2.2;
inline constexpr qreal subwordSpacing = 2.0;
} // namespace Logo

} // namespace AppTheme
