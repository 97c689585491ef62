// The recording commands: the recording in progress (start, status, pause,
// stop, cancel; waits on the blocking pool), the recordings folder (pending,
// mark transcribed, clear job, discard) and the transcription job's read and
// release through the cloud layer.
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/recording/recording_session.h"

namespace zarp::commands {

void register_recording_commands(dispatch::CommandRegistry& registry, recording::RecordingSession& session,
                                 recording::TranscriptionRequest transcriptions);

}  // namespace zarp::commands
