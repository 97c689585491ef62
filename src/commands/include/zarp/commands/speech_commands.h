// `chat_speech`: checks the request on a worker, calls the native dictation
// on the main thread and answers with its status as it came.
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/speech/chat_speech.h"

namespace zarp::commands {

void register_speech_commands(dispatch::CommandRegistry& registry, speech::SpeechNative native);

}  // namespace zarp::commands
