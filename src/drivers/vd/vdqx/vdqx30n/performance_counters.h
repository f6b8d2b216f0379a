#pragma once
// The session's thirteen performance counters ("OrvaneYRAGraphics", one instance "quillex_<process id>" per
// process). The values are words of the session context that the counter set refers to by address, so publishing
// costs nothing on the drawing path. The provider and instance handles are process-wide; failures leave the
// counters unpublished and never fail the session.

struct QxSessionContext;

// At open: starts the provider, registers the counter set and creates this process's instance.
void StartPerformanceCounters();
// At session start: points each counter at its word of the session.
void BindPerformanceCounters(QxSessionContext& session);
// At close: deletes the instance and stops the provider.
void StopPerformanceCounters();
