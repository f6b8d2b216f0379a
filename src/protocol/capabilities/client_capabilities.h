#pragma once
// What the client announces: its capability record built from the settings, the session's switches, the platform
// layer and the probe results; the server's record that replaces it at INIT; and the update sent when a switch
// changes during the session.

#include <cstdint>
#include <span>

#include "protocol/capabilities/capability_record.h"

struct QxSessionContext;

QxCapabilityRecord& BuildDefaultCapabilities(QxCapabilityRecord& record, const QxSessionContext& session);
// BuildDefaultCapabilities, traced.
QxCapabilityRecord& InitDefaultClientCaps(QxCapabilityRecord& record, const QxSessionContext& session);

void InitOssCap(const QxSessionContext& session, QxCapabilityRecord& record);
void InitCodecsCap(const QxSessionContext& session, QxCapabilityRecord& record);
void InitH264ColorFormatCap(const QxSessionContext& session, QxCapabilityRecord& record);
void InitImageScalingCap(const QxSessionContext& session, QxCapabilityRecord& record);

// Parses the server's blocks into the record; false when they are refused.
bool ReceiveServerCaps(QxCapabilityRecord& record, std::span<const uint8_t> data);

// The size of the client's blocks, and the blocks written into output (answering their size).
uint32_t GetClientCapsSize(const QxCapabilityRecord& record);
uint32_t WriteClientCaps(const QxCapabilityRecord& record, uint8_t* output, uint32_t size);

// Rebuilds the client's record and sends it to the server (when the server takes updates).
void SendUpdatedCaps(QxSessionContext* session);

void TraceClientCaps(const QxCapabilityRecord& record);
