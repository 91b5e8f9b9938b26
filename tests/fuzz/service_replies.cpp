// The sign-in service's reply readers on any status, any body and a body
// read in part: the status decides refusal and unavailability, and an
// accepted reply carries what its call needs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shared_signin/service.h"

using shared_signin::CallError;

namespace {

template <class Result>
void check_status_rule(const shared_signin::HttpReply& reply, const Result& result) {
  if (reply.status == 401 || reply.status == 403) {
    FUZZ_CHECK(!result && result.error() == CallError::Refused, "401/403 not read as refused");
  } else if (reply.status < 200 || reply.status > 299) {
    FUZZ_CHECK(!result && result.error() == CallError::Unavailable, "non-2xx not read as unavailable");
  } else if (!reply.body_complete) {
    FUZZ_CHECK(!result && result.error() == CallError::BadReply, "a partial body accepted");
  } else if (!result) {
    FUZZ_CHECK(result.error() == CallError::BadReply, "a 2xx reply refused for another reason than its body");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  shared_signin::HttpReply reply;
  // Mostly 2xx, so that the bodies are read.
  reply.status = in.ConsumeBool() ? 200 + in.ConsumeIntegralInRange<long>(0, 99) : in.ConsumeIntegral<int16_t>();
  reply.body_complete = in.ConsumeProbability<float>() < 0.9f;
  reply.body = in.ConsumeRemainingBytesAsString();

  auto ticket = shared_signin::read_ticket_reply(reply);
  check_status_rule(reply, ticket);
  if (ticket) FUZZ_CHECK(ticket->size() >= shared_signin::kMinTicketBytes, "a ticket shorter than allowed");

  auto session = shared_signin::read_client_session_reply(reply);
  check_status_rule(reply, session);
  if (session) FUZZ_CHECK(!session->user_id.empty(), "a client session without a user");

  auto renewed = shared_signin::read_refresh_reply(reply);
  check_status_rule(reply, renewed);
  return 0;
}
