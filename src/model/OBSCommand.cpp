#include "model/OBSCommand.h"

#include "model/JsonWriter.h"

namespace corvane {

bool OBSCommand::needsTarget(Op op)
{
    return op == Op::setScene || op == Op::toggleMute;
}

std::string OBSCommand::label(Op op)
{
    switch (op) {
    case Op::toggleRecord: return "録画 開始/停止";
    case Op::pauseRecord: return "録画 一時停止";
    case Op::toggleStream: return "配信 開始/停止";
    case Op::setScene: return "シーン切り替え";
    case Op::toggleMic: return "マイク ミュート";
    case Op::toggleDesktopAudio: return "デスクトップ音声 ミュート";
    case Op::toggleMute: return "音源を指定してミュート";
    case Op::saveReplay: return "リプレイ保存";
    case Op::toggleVirtualCam: return "仮想カメラ";
    }
    return {};
}

namespace {
template <typename V>
OBSCommand read(const V& v)
{
    json::object(v);
    OBSCommand c;
    c.op = json::decodeStrict<OBSCommand::Op>(json::requiredMember(v, "op"));
    c.target = json::optionalString(v, "target");
    return c;
}
} // namespace

OBSCommand OBSCommand::decode(const Json& v) { return read(v); }
OBSCommand OBSCommand::decode(const json::Node& v) { return read(v); }

void OBSCommand::write(json::Writer& out) const
{
    out.beginObject();
    json::enumField(out, "op", op);
    json::optionalField(out, "target", target);
    out.endObject();
}

Json OBSCommand::encode() const { return json::tree(*this); }

} // namespace corvane
