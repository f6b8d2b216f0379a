#include "shared_surfaces/messages/commands.h"

namespace gbuffer {

std::vector<uint8_t> QuitCommand::SerializeCommand() const {
  RecordWriter w;
  w.U16(kQuitCommand);
  return w.Take();
}

}  // namespace gbuffer
