#pragma once
// The session context lives in a block of the engine's allocator, as the engine accounts for the driver's memory.
// It is made by DriverOpen and destroyed by DriverClose (or by an open that fails after making it).

struct QxSessionContext;

// A fresh context in zero-filled engine memory, or null when the engine has none.
QxSessionContext* NewSessionContext();
// Destroys the context and gives its memory back.
void DeleteSessionContext(QxSessionContext* session);
