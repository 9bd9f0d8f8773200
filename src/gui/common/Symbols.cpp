/*
 * Turns symbol names into Material Icons ligatures and paints them. A draw looks the name up in a
 * hash over the constant table, then asks for the font family, which is loaded on first use and
 * remembered in one shared state; if either is missing, the name's first character is drawn in a
 * rounded square instead. Replacing the font file resets that state, so the next use loads the new
 * file. The font state has no lock and application fonts need a QGuiApplication, so these calls
 * belong on the GUI thread once the application exists.
 */
#include "gui/common/Symbols.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <unordered_map>

namespace corvane {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Symbol name → Material Icons ligature. Kept sorted by symbol name for the reader; lookups go
// through a hash built once.
const std::vector<Row> kTable{
    {"1.circle.fill", "looks_one"},
    {"1.magnifyingglass", "pageview"},
    {"1.square", "looks_one"},
    {"2.circle.fill", "looks_two"},
    {"2.square", "looks_two"},
    {"3.circle.fill", "looks_3"},
    {"3.square", "looks_3"},
    {"4.circle.fill", "looks_4"},
    {"5.circle.fill", "looks_5"},
    {"align.horizontal.center", "align_horizontal_center"},
    {"app", "apps"},
    {"arrow.clockwise", "rotate_right"},
    {"arrow.clockwise.circle", "autorenew"},
    {"arrow.counterclockwise", "rotate_left"},
    {"arrow.down", "arrow_downward"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.down.to.line", "vertical_align_bottom"},
    {"arrow.left", "arrow_back"},
    {"arrow.left.and.right", "settings_ethernet"},
    {"arrow.left.and.right.square", "swap_horizontal_circle"},
    {"arrow.left.arrow.right", "swap_horiz"},
    {"arrow.left.square", "west"},
    {"arrow.left.to.line", "first_page"},
    {"arrow.right", "arrow_forward"},
    {"arrow.right.square", "east"},
    {"arrow.right.to.line", "last_page"},
    {"arrow.triangle.2.circlepath", "sync"},
    {"arrow.triangle.branch", "call_split"},
    {"arrow.triangle.merge", "merge_type"},
    {"arrow.turn.down.right", "subdirectory_arrow_right"},
    {"arrow.up", "arrow_upward"},
    {"arrow.up.and.down", "height"},
    {"arrow.up.and.down.and.arrow.left.and.right", "open_with"},
    {"arrow.up.arrow.down", "swap_vert"},
    {"arrow.up.left.and.arrow.down.right", "open_in_full"},
    {"arrow.up.left.and.down.right.magnifyingglass", "zoom_out_map"},
    {"arrow.up.right.square", "open_in_new"},
    {"arrow.up.square", "north"},
    {"arrow.up.to.line", "vertical_align_top"},
    {"arrow.uturn.backward", "undo"},
    {"arrow.uturn.forward", "redo"},
    {"backward.end", "skip_previous"},
    {"backward.end.fill", "skip_previous"},
    {"backward.fill", "fast_rewind"},
    {"backward.frame", "fast_rewind"},
    {"bold", "format_bold"},
    {"bolt.fill", "bolt"},
    {"bookmark", "bookmark_border"},
    {"bookmark.fill", "bookmark"},
    {"camera", "photo_camera"},
    {"camera.fill", "photo_camera"},
    {"camera.on.rectangle", "screenshot_monitor"},
    {"camera.viewfinder", "center_focus_weak"},
    {"cart.fill", "shopping_cart"},
    {"checkmark.circle", "check_circle_outline"},
    {"checkmark.circle.fill", "check_circle"},
    {"checkmark.seal.fill", "verified"},
    {"chevron.down", "expand_more"},
    {"chevron.left", "chevron_left"},
    {"chevron.left.2", "keyboard_double_arrow_left"},
    {"chevron.left.slash.chevron.right", "code"},
    {"chevron.right", "chevron_right"},
    {"chevron.right.2", "keyboard_double_arrow_right"},
    {"chevron.up", "expand_less"},
    {"circle", "radio_button_unchecked"},
    {"circle.fill", "circle"},
    {"circle.lefthalf.filled", "contrast"},
    {"clock", "schedule"},
    {"command", "keyboard_command_key"},
    {"computermouse", "mouse"},
    {"control", "keyboard_control_key"},
    {"crop", "crop"},
    {"cursorarrow", "near_me"},
    {"delete.left", "backspace"},
    {"dial.medium", "speed"},
    {"doc.badge.plus", "note_add"},
    {"doc.on.clipboard", "content_paste"},
    {"doc.on.clipboard.fill", "content_paste"},
    {"doc.on.doc", "content_copy"},
    {"doc.on.doc.fill", "file_copy"},
    {"doc.text.magnifyingglass", "find_in_page"},
    {"dot.radiowaves.left.and.right", "wifi_tethering"},
    {"envelope.fill", "email"},
    {"eraser", "auto_fix_normal"},
    {"exclamationmark.triangle", "warning_amber"},
    {"exclamationmark.triangle.fill", "warning"},
    {"eye", "visibility"},
    {"eye.slash", "visibility_off"},
    {"eyeglasses", "preview"},
    {"face.smiling", "mood"},
    {"flag", "outlined_flag"},
    {"flag.fill", "flag"},
    {"flame.fill", "local_fire_department"},
    {"folder", "folder"},
    {"folder.badge.plus", "create_new_folder"},
    {"folder.fill", "folder"},
    {"forward.end", "skip_next"},
    {"forward.end.fill", "skip_next"},
    {"forward.fill", "fast_forward"},
    {"forward.frame", "fast_forward"},
    {"gearshape", "settings"},
    {"gearshape.fill", "settings"},
    {"globe", "language"},
    {"gobackward", "replay"},
    {"hammer", "build"},
    {"hand.raised", "pan_tool"},
    {"headphones", "headphones"},
    {"heart.fill", "favorite"},
    {"house", "home"},
    {"house.fill", "home"},
    {"info.circle", "info"},
    {"iphone", "smartphone"},
    {"iphone.radiowaves.left.and.right", "phonelink_ring"},
    {"italic", "format_italic"},
    {"keyboard", "keyboard"},
    {"laptopcomputer", "laptop"},
    {"largecircle.fill.circle", "radio_button_checked"},
    {"lasso", "gesture"},
    {"link", "link"},
    {"list.bullet", "format_list_bulleted"},
    {"list.bullet.indent", "format_indent_increase"},
    {"list.number", "format_list_numbered"},
    {"lock.fill", "lock"},
    {"macwindow.badge.plus", "add_to_queue"},
    {"magnifyingglass", "search"},
    {"menubar.dock.rectangle", "desktop_windows"},
    {"message.fill", "chat"},
    {"metronome", "av_timer"},
    {"mic.fill", "mic"},
    {"minus", "remove"},
    {"minus.circle", "remove_circle_outline"},
    {"minus.magnifyingglass", "zoom_out"},
    {"music.note", "music_note"},
    {"number", "tag"},
    {"number.square", "pin"},
    {"option", "keyboard_option_key"},
    {"paintbrush", "brush"},
    {"paintbrush.fill", "brush"},
    {"paintpalette.fill", "palette"},
    {"paragraphsign", "format_textdirection_l_to_r"},
    {"pause.circle", "pause_circle_outline"},
    {"pause.fill", "pause"},
    {"pencil", "edit"},
    {"pencil.circle.fill", "edit"},
    {"person.fill", "person"},
    {"phone.fill", "phone"},
    {"photo.on.rectangle", "photo_library"},
    {"pianokeys", "piano"},
    {"pin", "push_pin"},
    {"play.fill", "play_arrow"},
    {"playpause.fill", "play_circle"},
    {"plus", "add"},
    {"plus.magnifyingglass", "zoom_in"},
    {"plus.rectangle", "add_box"},
    {"plus.square.on.square", "library_add"},
    {"printer", "print"},
    {"puzzlepiece", "extension"},
    {"record.circle", "radio_button_checked"},
    {"record.circle.fill", "fiber_manual_record"},
    {"rectangle.3.group", "dashboard"},
    {"rectangle.badge.minus", "remove_from_queue"},
    {"rectangle.dashed", "select_all"},
    {"rectangle.expand.vertical", "unfold_more"},
    {"rectangle.lefthalf.inset.filled.arrow.left", "switch_left"},
    {"rectangle.on.rectangle", "filter_none"},
    {"rectangle.righthalf.inset.filled.arrow.right", "switch_right"},
    {"rectangle.slash", "desktop_access_disabled"},
    {"rectangle.split.2x1", "vertical_split"},
    {"repeat", "repeat"},
    {"return", "keyboard_return"},
    {"s.circle.fill", "headphones"},
    {"scissors", "content_cut"},
    {"scissors.badge.ellipsis", "content_cut"},
    {"scribble", "gesture"},
    {"selection.pin.in.out", "select_all"},
    {"shift", "keyboard_capslock"},
    {"shippingbox", "inventory_2"},
    {"sidebar.left", "view_sidebar"},
    {"sidebar.squares.left", "view_list"},
    {"skew", "transform"},
    {"slider.horizontal.3", "tune"},
    {"slider.vertical.3", "equalizer"},
    {"sparkles", "auto_awesome"},
    {"speaker.slash", "volume_off"},
    {"speaker.slash.fill", "volume_off"},
    {"speaker.wave.1.fill", "volume_down"},
    {"speaker.wave.2", "volume_up"},
    {"speaker.wave.2.circle.fill", "volume_up"},
    {"speaker.wave.2.fill", "volume_up"},
    {"speaker.wave.3.fill", "volume_up"},
    {"square", "crop_square"},
    {"square.and.arrow.down", "save"},
    {"square.and.arrow.down.on.square", "save_as"},
    {"square.and.arrow.up", "ios_share"},
    {"square.and.arrow.up.on.square", "publish"},
    {"square.and.pencil", "edit_note"},
    {"square.grid.2x2", "grid_view"},
    {"square.grid.3x3", "grid_on"},
    {"square.grid.3x3.fill", "apps"},
    {"square.on.square", "flip_to_front"},
    {"square.on.square.dashed", "flip_to_back"},
    {"square.stack.3d.up", "layers"},
    {"star", "star_border"},
    {"star.fill", "star"},
    {"stop.fill", "stop"},
    {"sun.max.fill", "brightness_high"},
    {"sun.min.fill", "brightness_low"},
    {"switch.2", "toggle_on"},
    {"tablecells", "table_chart"},
    {"terminal", "terminal"},
    {"text.aligncenter", "format_align_center"},
    {"text.alignleft", "format_align_left"},
    {"text.alignright", "format_align_right"},
    {"text.bubble", "chat_bubble_outline"},
    {"text.cursor", "text_fields"},
    {"text.insert", "short_text"},
    {"text.justify", "format_align_justify"},
    {"textformat", "text_format"},
    {"textformat.abc", "spellcheck"},
    {"textformat.subscript", "subscript"},
    {"textformat.superscript", "superscript"},
    {"theatermasks", "theater_comedy"},
    {"trash", "delete"},
    {"underline", "format_underlined"},
    {"video", "videocam"},
    {"video.fill", "videocam"},
    {"wand.and.stars", "auto_fix_high"},
    {"waveform", "graphic_eq"},
    {"xmark", "close"},
    {"xmark.app", "cancel_presentation"},
    {"xmark.circle.fill", "cancel"},
    {"xmark.square", "disabled_by_default"},
};

// Filled from kTable at the first call and kept for the rest of the run. Keys and values are views
// of the table's string literals, so no text is copied. Names must be unique: of two rows with the
// same name the map keeps one. The first call has to come after static initialisation, since a map
// built before kTable is filled would stay empty.
const std::unordered_map<std::string_view, std::string_view>& index()
{
    static const std::unordered_map<std::string_view, std::string_view> map(kTable.begin(), kTable.end());
    return map;
}

// What is known of the icon font so far. `tried` separates "not loaded yet" from "loading failed",
// `id` is Qt's handle for the registered font and -1 while there is none, and `family` is set once
// a load has named at least one family.
struct FontState {
    QString file = defaultSymbolFontFile();
    bool tried = false;
    std::optional<QString> family;
    int id = -1;
};

// The one instance, made at the first call. Callers get a reference and change it in place, which
// is how a new file set in useSymbolFontFile reaches symbolFontFamily.
FontState& fontState()
{
    static FontState state;
    return state;
}

// Point size that gives `pixels` on the painter's device.
double pointsForPixels(const QPainter& painter, double pixels)
{
    // A point is 1/72 inch, so 24 pixels on a 96 dpi device are 24 × 72 / 96 = 18 points. A
    // painter without a device, or a device that reports no dpi, counts as 96, which also keeps
    // the division defined.
    const QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 96;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96);
}

} // namespace

// Gives the rows in their written order, which the hash does not keep. The mapping cannot be
// turned round: "house" and "house.fill" both lead to "home", for example.
const std::vector<std::pair<std::string_view, std::string_view>>& symbolTable()
{
    return kTable;
}

std::optional<QString> symbolLigature(std::string_view name)
{
    const auto& map = index();
    const auto it = map.find(name);
    if (it == map.end())
        return std::nullopt;
    // The length is passed along because a string_view promises no terminating zero. The ligatures
    // in the table are plain ASCII, which Latin-1 converts exactly.
    return QString::fromLatin1(it->second.data(), qsizetype(it->second.size()));
}

// Built once and returned by reference, so the reference stays valid for the caller. The names are
// not checked against kTable here: one added without a row there would be drawn as its first
// letter instead of an icon.
const std::vector<SymbolCategory>& iconPickerCategories()
{
    static const std::vector<SymbolCategory> categories{
        {QStringLiteral("編集"),
         {"doc.on.doc", "doc.on.clipboard", "scissors", "arrow.uturn.backward", "arrow.uturn.forward", "trash",
          "square.and.arrow.down", "square.and.arrow.up", "magnifyingglass", "pencil", "eraser", "crop",
          "wand.and.stars", "lasso", "hand.raised", "textformat"}},
        {QStringLiteral("再生・録音"),
         {"play.fill", "pause.fill", "playpause.fill", "stop.fill", "record.circle", "backward.fill", "forward.fill",
          "backward.end.fill", "forward.end.fill", "repeat", "metronome", "waveform", "music.note", "pianokeys",
          "mic.fill", "headphones"}},
        {QStringLiteral("音量・画面"),
         {"speaker.wave.3.fill", "speaker.wave.1.fill", "speaker.slash.fill", "sun.max.fill", "sun.min.fill",
          "plus.magnifyingglass", "minus.magnifyingglass", "arrow.up.left.and.arrow.down.right",
          "rectangle.on.rectangle", "rectangle.split.2x1", "sidebar.left", "eye", "eye.slash", "lock.fill",
          "camera.fill", "video.fill"}},
        {QStringLiteral("矢印"),
         {"arrow.left", "arrow.right", "arrow.up", "arrow.down", "chevron.left", "chevron.right", "arrow.clockwise",
          "arrow.counterclockwise", "arrow.left.and.right", "arrow.up.and.down", "arrow.triangle.2.circlepath",
          "return"}},
        {QStringLiteral("記号"),
         {"command", "option", "shift", "control", "keyboard", "star.fill", "heart.fill", "flag.fill",
          "bookmark.fill", "bolt.fill", "flame.fill", "paintbrush.fill", "paintpalette.fill", "scribble",
          "gearshape.fill", "folder.fill", "globe", "envelope.fill", "message.fill", "phone.fill", "person.fill",
          "house.fill", "cart.fill", "checkmark.circle.fill", "xmark.circle.fill", "1.circle.fill",
          "2.circle.fill", "3.circle.fill", "4.circle.fill", "5.circle.fill"}},
    };
    return categories;
}

// drawSymbol does not read this list, so a name added here still needs its row in kTable before it
// is drawn as an icon. The comments inside group the names by the place that shows them.
const std::vector<std::string>& windowSymbols()
{
    static const std::vector<std::string> names{
        // tray window: paired devices, key-input permission
        "iphone", "checkmark.seal.fill", "exclamationmark.triangle.fill",
        // settings window: scene bar and list, pairing banner, page bar, folder editor
        "plus", "minus", "slider.horizontal.3", "largecircle.fill.circle", "circle", "star.fill",
        "iphone.radiowaves.left.and.right", "chevron.left", "square.grid.3x3", "xmark.circle.fill",
        // tile badges, control icon stand-ins
        "switch.2", "folder", "arrow.left.and.right", "square", "app",
        // toolbox rows and groups
        "star", "square.grid.2x2", "keyboard", "pencil", "pencil.circle.fill", "shippingbox", "laptopcomputer",
        "slider.vertical.3", "record.circle", "pianokeys",
        // inspector, picture crop, action editors, macro steps
        "trash", "gearshape.fill", "minus.magnifyingglass", "plus.magnifyingglass", "chevron.down", "minus.circle",
        // advert footer
        "sparkles", "arrow.up.right.square",
    };
    return names;
}

QString defaultSymbolFontFile()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

void useSymbolFontFile(const QString& path)
{
    FontState& state = fontState();
    // The old font is unregistered before the state is reset, because its id is lost with the
    // reset and the font could not be released afterwards.
    if (state.id >= 0)
        QFontDatabase::removeApplicationFont(state.id);
    // Clears `tried` and `family`, so the next symbolFontFamily call loads again. The fresh state
    // starts with the default file, which is why the path is assigned after the reset and not
    // before it.
    state = FontState{};
    state.file = path;
}

// Loads the font at the first call and answers from the state after that, for a failure as well as
// for a success. drawSymbol calls it for each symbol in the table, so the later calls have to stay
// cheap.
std::optional<QString> symbolFontFamily()
{
    FontState& state = fontState();
    if (!state.tried) {
        // Set before the load, so a file that is missing or unreadable is tried once and not again
        // at each draw.
        state.tried = true;
        state.id = QFontDatabase::addApplicationFont(state.file);
        if (state.id >= 0) {
            // A font file can register several families; the first one is used. If it names none,
            // the font stays registered under its id, for useSymbolFontFile to remove, while
            // `family` stays empty.
            const QStringList families = QFontDatabase::applicationFontFamilies(state.id);
            if (!families.isEmpty())
                state.family = families.front();
        }
    }
    return state.family;
}

// Sized in pixels for callers that set a font themselves, while the drawing functions below go
// through points and the painter's dpi.
QFont symbolFont(double pixels)
{
    QFont font(symbolFontFamily().value_or(QString()));
    // Qt wants a pixel size above zero, so the rounded value is held at 1 or more: 17.6 becomes
    // 18, and 0.2 rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    // Keeps Qt from borrowing glyphs from other fonts for characters that the icon font lacks.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setKerning(false);
    return font;
}

// "trash" gives "T" and "1.circle.fill" gives "1", since a digit has no upper case. The result can
// be longer than one character, because upper-casing turns "ß" into "SS".
QString symbolLetter(std::string_view name)
{
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (text.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary, not after one UTF-16 unit, so a surrogate pair or a letter with
    // a combining accent stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when it has no further boundary; one code unit is taken then, so the
    // result is not empty.
    return text.left(end > 0 ? end : 1).toUpper();
}

void drawLetterSymbol(QPainter& painter, const QRectF& box, std::string_view name, double size, const QColor& color)
{
    // The save and the restore at the end bracket the hint, pen, brush and font, so the caller's
    // painter comes back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The outline straddles the edge of the square, hence a side below `size`. At size 32 the side
    // is 28.8 and the pen 2, together 30.8. The pen is held at 1 or more, so the outline stays
    // within `size` down to a size of 10, where it is 9 + 1.
    const double side = size * 0.9;
    QRectF square(0, 0, side, side);
    square.moveCenter(box.center());
    QPen pen(color, std::max(1.0, size / 16));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double radius = side * 0.22;
    painter.drawRoundedRect(square, radius, radius);
    QFont font = painter.font();
    // At size 32 on 96 dpi the letter is 19.2 pixels high, or 14.4 points. Starting from the
    // painter's own font keeps the caller's family, and the floor of 1 is there because Qt refuses
    // a point size of zero or less.
    font.setPointSizeF(std::max(1.0, pointsForPixels(painter, size * 0.6)));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(square, Qt::AlignCenter, symbolLetter(name));
    painter.restore();
}

// The colour reaches the glyph through the painter's pen, since a symbol is drawn as text.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view name, double size, const QColor& color)
{
    const auto ligature = symbolLigature(name);
    if (!ligature || !symbolFontFamily() || size <= 0) {
        if (size > 0)
            drawLetterSymbol(painter, box, name, size, color);
        return;
    }
    painter.save();
    QFont font(*symbolFontFamily());
    font.setPointSizeF(std::max(0.5, pointsForPixels(painter, size)));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.setFont(font);
    painter.setPen(color);
    // The glyph fills its em box; centre that box rather than the font's line box.
    const QFontMetricsF metrics(font, painter.device());
    const double em = metrics.ascent() + metrics.descent();
    // At least `size` wide even in a narrower box: with a box 10 wide and a size of 24 the line is
    // 24 wide and, once centred, reaches 7 past the box on either side. TextDontClip below lets
    // the glyph paint there.
    QRectF line(0, 0, std::max(box.width(), size), em);
    line.moveCenter(box.center());
    // The ligature goes in as ordinary letters and the font's shaping replaces the run with one
    // glyph, so the whole name has to be drawn in a single call.
    painter.drawText(line, Qt::AlignCenter | Qt::TextDontClip, *ligature);
    painter.restore();
}

} // namespace corvane
