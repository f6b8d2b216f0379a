#pragma once
// The parser of LOSS_TOLERANT_PAYLOAD (0xCF): the session's loss-tolerant component reads and applies the payload
// while the stream is parsed, before any handler runs.

struct QxCommandStream;
struct QxNoParams;

bool validate_QX2_LOSS_TOLERANT_PAYLOAD(QxCommandStream& stream, QxNoParams& params);
