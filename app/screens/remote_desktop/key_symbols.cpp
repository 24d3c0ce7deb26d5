#include "key_symbols.h"

#include <QKeyEvent>

#include <array>

namespace KeySymbols {

namespace {

struct Special {
    int key;
    quint32 keysym;
};

// Keys that make no text, by Qt's name and X's.
constexpr std::array<Special, 44> specials = {{
    {Qt::Key_Escape, 0xFF1B},  {Qt::Key_Tab, 0xFF09},        {Qt::Key_Backtab, 0xFE20}, {Qt::Key_Backspace, 0xFF08},
    {Qt::Key_Return, 0xFF0D},  {Qt::Key_Enter, 0xFF8D},      {Qt::Key_Insert, 0xFF63},  {Qt::Key_Delete, 0xFFFF},
    {Qt::Key_Pause, 0xFF13},   {Qt::Key_Print, 0xFF61},      {Qt::Key_Home, 0xFF50},    {Qt::Key_End, 0xFF57},
    {Qt::Key_Left, 0xFF51},    {Qt::Key_Up, 0xFF52},         {Qt::Key_Right, 0xFF53},   {Qt::Key_Down, 0xFF54},
    {Qt::Key_PageUp, 0xFF55},  {Qt::Key_PageDown, 0xFF56},   {Qt::Key_Shift, 0xFFE1},   {Qt::Key_Control, 0xFFE3},
    {Qt::Key_Meta, 0xFFEB},    {Qt::Key_Alt, 0xFFE9},        {Qt::Key_AltGr, 0xFE03},   {Qt::Key_CapsLock, 0xFFE5},
    {Qt::Key_NumLock, 0xFF7F}, {Qt::Key_ScrollLock, 0xFF14}, {Qt::Key_Super_L, 0xFFEB}, {Qt::Key_Super_R, 0xFFEC},
    {Qt::Key_Menu, 0xFF67},    {Qt::Key_Space, 0x20},        {Qt::Key_F1, 0xFFBE},      {Qt::Key_F2, 0xFFBF},
    {Qt::Key_F3, 0xFFC0},      {Qt::Key_F4, 0xFFC1},         {Qt::Key_F5, 0xFFC2},      {Qt::Key_F6, 0xFFC3},
    {Qt::Key_F7, 0xFFC4},      {Qt::Key_F8, 0xFFC5},         {Qt::Key_F9, 0xFFC6},      {Qt::Key_F10, 0xFFC7},
    {Qt::Key_F11, 0xFFC8},     {Qt::Key_F12, 0xFFC9},        {Qt::Key_Clear, 0xFF0B},   {Qt::Key_SysReq, 0xFF15},
}};

// A character's keysym: Latin-1 ones are their own, the rest carry the code point.
quint32 ofCharacter(char32_t character)
{
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF))
        return quint32(character);
    if (character > 0xFF && character <= 0x10FFFF)
        return 0x01000000 | quint32(character);
    return 0;
}

} // namespace

Key of(const QKeyEvent *event)
{
    Key key;
    key.code = event->nativeScanCode() ? int(event->nativeScanCode() & 0xFFFF) : (event->key() & 0xFFFF);
    // X11 and Wayland report the keysym the press made.
    if (const quint32 native = event->nativeVirtualKey(); native > 0 && native <= 0x1FFFFFFF) {
        key.keysym = native;
        return key;
    }
    for (const Special &special : specials) {
        if (special.key == event->key()) {
            key.keysym = special.keysym;
            return key;
        }
    }
    const QList<uint> characters = event->text().toUcs4();
    if (characters.size() == 1)
        key.keysym = ofCharacter(char32_t(characters.first()));
    // A letter pressed with Control makes a control character, or no text: its key names it (in lower case).
    if (!key.keysym && event->key() >= Qt::Key_Space && event->key() <= Qt::Key_AsciiTilde)
        key.keysym = quint32(QChar(event->key()).toLower().unicode());
    return key;
}

} // namespace KeySymbols
