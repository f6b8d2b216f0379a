#pragma once
// The calling convention between the session engine and a driver module: the link record that the engine hands to
// the module's exported Load, the eight driver procedures, and the window-driver (WD) link through which the driver
// queries and sets engine information. Every record here is shared with separately built code, so its layout is
// fixed and checked.

#include <cstddef>
#include <cstdint>

namespace engine {

// Statuses that driver procedures answer and that the engine understands.
namespace status {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kNothingToDo = 21;
inline constexpr uint32_t kOpenFailed = 1000;
inline constexpr uint32_t kBufferTooSmall = 1004;
inline constexpr uint32_t kNoEngineProcedures = 1011;
inline constexpr uint32_t kUnknownClass = 1013;
inline constexpr uint32_t kWriteBusy = 1016;
inline constexpr uint32_t kAllocationFailed = 1031;
inline constexpr uint32_t kLayoutUnknown = 1070;
inline constexpr uint32_t kPollAfterFailure = 1117;
inline constexpr uint32_t kWriteBusyAgain = 2201;
inline constexpr uint32_t kCloseBusy = 2202;
}  // namespace status

struct DriverLinkRecord;
struct DriverOpenParams;
struct DriverInfoRequest;
struct QueryInformationRequest;
struct SetInformationRequest;
struct WdLink;

// The module's data area; the engine passes its address back as the first argument of every procedure.
struct DriverRecord {
  uint32_t channelMask;
  uint32_t reserved4;
  WdLink* wdLink;
  uint32_t lastError;
  uint32_t reserved20;
  void* session;  // the driver's session context
};
static_assert(sizeof(DriverRecord) == 32);
static_assert(offsetof(DriverRecord, wdLink) == 8 && offsetof(DriverRecord, lastError) == 16 &&
              offsetof(DriverRecord, session) == 24);

using LoadProcedure = uint32_t (*)(DriverLinkRecord* link);
using UnloadProcedure = uint32_t (*)(DriverRecord* driver, DriverLinkRecord* link);
using OpenProcedure = uint32_t (*)(DriverRecord* driver, DriverOpenParams* params, uint16_t* sizeWord);
using CloseProcedure = uint32_t (*)(DriverRecord* driver);
using InfoProcedure = uint32_t (*)(DriverRecord* driver, DriverInfoRequest* request, uint16_t* sizeWord);
using PollProcedure = uint32_t (*)(DriverRecord* driver);
using QueryInformationProcedure = uint32_t (*)(DriverRecord* driver, QueryInformationRequest* request);
using SetInformationProcedure = uint32_t (*)(DriverRecord* driver, SetInformationRequest* request, void* pointer);

inline constexpr uint16_t kDriverProcedureCount = 8;

struct DriverProcedureTable {
  LoadProcedure load;
  UnloadProcedure unload;
  OpenProcedure open;
  CloseProcedure close;
  InfoProcedure info;
  PollProcedure poll;
  QueryInformationProcedure queryInformation;
  SetInformationProcedure setInformation;
};
static_assert(sizeof(DriverProcedureTable) == kDriverProcedureCount * sizeof(void*));

struct EngineFunctionTable;

// Owned by the engine. Bytes 0-3 and 24-47 belong to the engine alone.
struct DriverLinkRecord {
  uint32_t engineWord0;
  uint16_t procedureCount;
  uint16_t engineWord6;
  const DriverProcedureTable* procedures;
  DriverRecord* driver;
  uint8_t engineBytes24[24];
  const EngineFunctionTable* engineFunctions;
};
static_assert(sizeof(DriverLinkRecord) == 56);
static_assert(offsetof(DriverLinkRecord, procedureCount) == 4 && offsetof(DriverLinkRecord, procedures) == 8 &&
              offsetof(DriverLinkRecord, driver) == 16 && offsetof(DriverLinkRecord, engineFunctions) == 48);

// Called by the driver on fatal protocol errors (1031) and visually-ready notices (88).
using EngineErrorCallback = void (*)(uint64_t engineSession, uint32_t code);
namespace error_code {
inline constexpr uint32_t kFatalProtocolError = 1031;
inline constexpr uint32_t kVisuallyReady = 88;
}  // namespace error_code

// Owned by the engine, second argument of the open procedure.
struct DriverOpenParams {
  uint64_t engineWord0;
  WdLink* wdLink;
  uint32_t channelMask;  // written by the driver
  uint32_t reserved20;
  uint64_t keptWord;
  EngineErrorCallback errorCallback;
  uint64_t engineSession;
};
static_assert(sizeof(DriverOpenParams) == 48);
static_assert(offsetof(DriverOpenParams, wdLink) == 8 && offsetof(DriverOpenParams, channelMask) == 16 &&
              offsetof(DriverOpenParams, keptWord) == 24 && offsetof(DriverOpenParams, errorCallback) == 32 &&
              offsetof(DriverOpenParams, engineSession) == 40);

struct DriverInfoRequest {
  void* buffer;
  uint16_t length;  // in: the buffer's size; out: the bytes needed or written
  uint8_t reserved10[6];
};
static_assert(sizeof(DriverInfoRequest) == 16 && offsetof(DriverInfoRequest, length) == 8);

struct QueryInformationRequest {
  uint32_t informationClass;
  uint32_t reserved4;
  void* buffer;
  uint32_t length;
  uint32_t bytesReturned;
};
static_assert(sizeof(QueryInformationRequest) == 24);
static_assert(offsetof(QueryInformationRequest, buffer) == 8 && offsetof(QueryInformationRequest, length) == 16 &&
              offsetof(QueryInformationRequest, bytesReturned) == 20);

struct SetInformationRequest {
  uint32_t informationClass;
  uint32_t reserved4;
  void* buffer;
  uint32_t length;
  uint32_t reserved20;
};
static_assert(sizeof(SetInformationRequest) == 24);
static_assert(offsetof(SetInformationRequest, buffer) == 8 && offsetof(SetInformationRequest, length) == 16);

// Information classes of the driver's own query and set procedures.
namespace driver_class {
inline constexpr uint32_t kLastError = 0;
inline constexpr uint32_t kSessionWindow = 8;
inline constexpr uint32_t kDisplayDescription = 37;
inline constexpr uint32_t kPaint = 68;
}  // namespace driver_class

// Set-information class 68: the window must be painted again; a region of 0 is all of it.
struct PaintRequest {
  uint64_t window;
  uint64_t region;
};
static_assert(sizeof(PaintRequest) == 16 && offsetof(PaintRequest, region) == 8);

// The size of the last-error answer of query class 0: the error word and an empty text.
inline constexpr uint32_t kLastErrorAnswerBytes = 292;

// A WD information request: {class, buffer, length}; passed with the address of a u16 holding its size.
struct WdInformationRequest {
  uint32_t informationClass;
  uint32_t reserved4;
  void* buffer;
  uint16_t length;
  uint8_t reserved18[6];
};
static_assert(sizeof(WdInformationRequest) == 24);
static_assert(offsetof(WdInformationRequest, buffer) == 8 && offsetof(WdInformationRequest, length) == 16);

using WdProcedure = uint32_t (*)(void* wdHandle, WdInformationRequest* request, uint16_t* requestSize);

inline constexpr uint16_t kWdQueryInformation = 6;
inline constexpr uint16_t kWdSetInformation = 7;
inline constexpr uint16_t kWdProcedureCount = 8;

struct WdProcedureTable {
  WdProcedure entries[kWdProcedureCount];
};

struct WdLink {
  uint64_t engineWord0;
  const WdProcedureTable* procedures;
  void* wdHandle;
};
static_assert(sizeof(WdLink) == 24 && offsetof(WdLink, procedures) == 8 && offsetof(WdLink, wdHandle) == 16);

}  // namespace engine
