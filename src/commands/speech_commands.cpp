/*
 * Registers the dictation command, which reads and checks its request on the calling thread and
 * then posts the work to the main thread. Errors found before posting come back as the returned
 * status, later results through `reply`.
 */
#include "zarp/commands/speech_commands.h"

#include "zarp/base/command_args.h"

namespace zarp::commands {

void register_speech_commands(dispatch::CommandRegistry& registry, speech::SpeechNative native) {
  registry.add_deferred("chat_speech", [native](dispatch::CommandCall& call, dispatch::Reply reply) -> Status {
    speech::SpeechRequest request;
    request.action = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "action"));
    request.session = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "session"));
    request.locale = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "locale"));
    ZARP_TRY_STATUS(speech::check_speech_request(request));
    // The dictation is the main thread's: calls reach it one at a time.
    call.app.post_to_main([native, request = std::move(request), reply = std::move(reply)] {
      reply(speech::run_chat_speech(native, request));
    });
    // Success here means only that the work was queued.
    return ok();
  });
}

}  // namespace zarp::commands
