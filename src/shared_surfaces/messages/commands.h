#pragma once
// The commands of the shared-surface queues. A message is a u16 command id and the arguments of the operation it
// calls, in the operation's order, without padding. GenericCommand binds an id to one operation of a connection
// interface: it encodes the arguments on the sending side and decodes and executes them on the receiving side.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "shared_surfaces/messages/connection_interfaces.h"
#include "shared_surfaces/messages/record_io.h"
#include "shared_surfaces/messages/records.h"

namespace gbuffer {

enum CommandId : uint16_t {
  kQuitCommand = 0,
  kConnectCommand = 1,
  kConnectResponseCommand = 2,
  kDisconnectCommand = 3,
  kDisconnectResponseCommand = 4,
  kCreateSurfaceCommand = 5,
  kCreateSurfaceResponseCommand = 6,
  kDestroySurfaceCommand = 7,
  kDestroySurfaceResponseCommand = 8,
  kCreateSurfaceExCommand = 9,
  kDestroySurfaceExCommand = 11,
  kDestroySurfaceExResponseCommand = 12,
  kSubscriptionCommand = 13,
  kTraceMessageCommand = 14,
  kConnectV3Command = 8096,
  kConnectExCommand = 8097,
};

class Command : public Serializer {
 public:
  // False ends the listener that executes it.
  virtual bool Execute() = 0;
  // The whole message, id first.
  virtual std::vector<uint8_t> SerializeCommand() const = 0;
};

class QuitCommand : public Command {
 public:
  bool Execute() override { return false; }
  std::vector<uint8_t> SerializeCommand() const override;
};

namespace wire {

inline void Put(RecordWriter& w, uint32_t v) {
  w.U32(v);
}
inline void Put(RecordWriter& w, bool v) {
  w.Bool(v);
}
inline void Put(RecordWriter& w, const std::string& v) {
  w.String(v);
}
inline void Put(RecordWriter& w, const SurfaceExData& v) {
  v.Write(w);
}
inline void Put(RecordWriter& w, const ConnectExData& v) {
  v.Write(w);
}

template <typename T>
T Get(RecordReader& r) {
  if constexpr (std::is_same_v<T, uint32_t>) return r.U32();
  if constexpr (std::is_same_v<T, bool>) return r.Bool();
  if constexpr (std::is_same_v<T, std::string>) return r.String();
  if constexpr (std::is_same_v<T, SurfaceExData>) return SurfaceExData::Read(r);
  if constexpr (std::is_same_v<T, ConnectExData>) return ConnectExData::Read(r);
}

template <typename M>
struct MemberTraits;
template <typename C, typename... A>
struct MemberTraits<bool (C::*)(A...)> {
  using Interface = C;
  using Arguments = std::tuple<std::remove_cvref_t<A>...>;
};

}  // namespace wire

template <uint16_t Id, auto Member>
class GenericCommand : public Command {
 public:
  using Interface = typename wire::MemberTraits<decltype(Member)>::Interface;
  using Arguments = typename wire::MemberTraits<decltype(Member)>::Arguments;
  static constexpr uint16_t kId = Id;

  // The sending side: no target, the argument values.
  template <typename... A>
  explicit GenericCommand(Interface* target, A&&... arguments)
      : target_(target), arguments_(std::forward<A>(arguments)...) {}

  // The receiving side: the arguments decoded from the bytes after the id. Extra bytes are ignored.
  static std::unique_ptr<GenericCommand> Decode(Interface* target, std::span<const uint8_t> bytes) {
    RecordReader reader(bytes);
    auto command = std::unique_ptr<GenericCommand>(new GenericCommand(target));
    std::apply([&](auto&... value) { ((value = wire::Get<std::remove_cvref_t<decltype(value)>>(reader)), ...); },
               command->arguments_);
    return command;
  }

  bool Execute() override {
    if (target_) std::apply([&](auto&... value) { (target_->*Member)(value...); }, arguments_);
    return true;
  }

  std::vector<uint8_t> SerializeCommand() const override {
    RecordWriter w;
    w.U16(Id);
    std::apply([&](const auto&... value) { (wire::Put(w, value), ...); }, arguments_);
    return w.Take();
  }

  const Arguments& Values() const { return arguments_; }

 private:
  explicit GenericCommand(Interface* target) : target_(target) {}

  Interface* target_ = nullptr;
  Arguments arguments_{};
};

// Commands addressed to the server.
using ConnectCommand = GenericCommand<kConnectCommand, &IServerConnectionInterface::Connect>;
using DisconnectCommand = GenericCommand<kDisconnectCommand, &IServerConnectionInterface::OnDisconnect>;
using ConnectV3Command = GenericCommand<kConnectV3Command, &IServerConnectionInterfaceOha::ConnectV3>;
using ConnectExCommand = GenericCommand<kConnectExCommand, &IServerConnectionInterfaceOha::ConnectEx>;
using CreateSurfaceResponseCommand =
    GenericCommand<kCreateSurfaceResponseCommand, &IServerConnectionInterfaceOha::OnCreateSurfaceResponse>;
using DestroySurfaceResponseCommand =
    GenericCommand<kDestroySurfaceResponseCommand, &IServerConnectionInterfaceOha::OnDestroySurfaceResponse>;
using CreateSurfaceExResponseCommand =
    GenericCommand<kCreateSurfaceExCommand, &IServerConnectionInterfaceOha::OnCreateSurfaceExResponse>;
using DestroySurfaceExResponseCommand =
    GenericCommand<kDestroySurfaceExResponseCommand, &IServerConnectionInterfaceOha::OnDestroySurfaceExResponse>;
using SubscribeSurfaceRequestCommand =
    GenericCommand<kSubscriptionCommand, &IServerConnectionInterfaceOha::OnSubscribeSurfaceRequest>;

// Commands addressed to a client.
using ConnectResponseCommand = GenericCommand<kConnectResponseCommand, &IClientConnectionInterface::OnConnectResponse>;
using DisconnectResponseCommand = GenericCommand<kDisconnectResponseCommand, &IClientConnectionInterface::OnDisconnect>;
using CreateSurfaceCommand = GenericCommand<kCreateSurfaceCommand, &IClientConnectionInterfaceOha::OnCreateSurface>;
using DestroySurfaceCommand = GenericCommand<kDestroySurfaceCommand, &IClientConnectionInterfaceOha::OnDestroySurface>;
using CreateSurfaceExCommand =
    GenericCommand<kCreateSurfaceExCommand, &IClientConnectionInterfaceOha::OnCreateSurfaceEx>;
using DestroySurfaceExCommand =
    GenericCommand<kDestroySurfaceExCommand, &IClientConnectionInterfaceOha::OnDestroySurfaceEx>;
using SubscribeSurfaceResponseCommand =
    GenericCommand<kSubscriptionCommand, &IClientConnectionInterfaceOha::OnSubscribeSurfaceResponse>;
using TraceMessageCommand = GenericCommand<kTraceMessageCommand, &IClientConnectionInterfaceOha::OnTraceMessage>;

// A list of the commands one side accepts, and the decoding of a message into one of them.
template <typename... Commands>
struct CommandSet {
  template <typename Target>
  static std::unique_ptr<Command> Create(Target* target, uint16_t id, std::span<const uint8_t> arguments) {
    std::unique_ptr<Command> command;
    if (id == kQuitCommand) return std::make_unique<QuitCommand>();
    const bool decoded = (... || (id == Commands::kId && (command = Commands::Decode(target, arguments)) != nullptr));
    if (!decoded) throw std::range_error("unknown id: " + std::to_string(id));
    return command;
  }
};

using ServerCommands =
    CommandSet<ConnectCommand, DisconnectCommand, ConnectV3Command, ConnectExCommand, CreateSurfaceResponseCommand,
               DestroySurfaceResponseCommand, CreateSurfaceExResponseCommand, DestroySurfaceExResponseCommand,
               SubscribeSurfaceRequestCommand>;
using ClientCommands =
    CommandSet<ConnectResponseCommand, DisconnectResponseCommand, CreateSurfaceCommand, DestroySurfaceCommand,
               CreateSurfaceExCommand, DestroySurfaceExCommand, SubscribeSurfaceResponseCommand, TraceMessageCommand>;

}  // namespace gbuffer
