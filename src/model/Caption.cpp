#include "model/Caption.h"

#include "model/Graphemes.h"

namespace corvane {

std::string wrapLabel(std::string_view text, int width)
{
    const std::size_t perPiece = width < 1 ? 1 : static_cast<std::size_t>(width);
    std::string out;
    std::size_t inPiece = 0;
    for (const auto& character : graphemes::split(text)) {
        if (character == "\n") {
            out += '\n';
            inPiece = 0;
            continue;
        }
        if (inPiece == perPiece) {
            out += '\n';
            inPiece = 0;
        }
        out += character;
        ++inPiece;
    }
    return out;
}

std::string tileCaption(const PadConfig::Control& control)
{
    std::string caption = wrapLabel(control.title, 5);
    const auto& action = control.action;
    if (!action || action->kind != PadConfig::ActionKind::system || !action->percent)
        return caption;
    std::string line = std::to_string(*action->percent) + "%";
    return caption.empty() ? line : caption + "\n" + line;
}

} // namespace corvane
