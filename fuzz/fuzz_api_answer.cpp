// The service answer decoder: body text in the charset its Content-Type
// names, then status and JSON into data or a classified failure with its
// message and field errors.
//
// Input: the status on the first line, the Content-Type header on the second,
// the body after them.

#include "fuzz_check.h"

#include "api/answer_text.h"
#include "api/api_client.h"
#include "api/list_page.h"
#include "util/json_bounded.h"

#include <charconv>

namespace {

int statusOf(std::string_view line) {
    int status = 200;
    std::from_chars(line.data(), line.data() + line.size(), status);
    return status;
}

void checkFailure(const ApiException& error, int status) {
    // Every failure has something to say to the clerk, never a blank toast.
    FUZZ_CHECK(!error.userMessage().trimmed().isEmpty());
    FUZZ_CHECK(!error.displayText().trimmed().isEmpty());
    FUZZ_CHECK(!error.toString().isEmpty());
    if (error.statusCode) {
        FUZZ_CHECK(*error.statusCode == status);
        // The message of an answer the service gave is never blank: its own, or the status.
        FUZZ_CHECK(!error.message.trimmed().isEmpty());
    }
    if (error.fieldErrors) {
        FUZZ_CHECK(status == 422);
        FUZZ_CHECK(!error.fieldErrors->isEmpty());
        const auto& [field, messages] = error.fieldErrors->first();
        FUZZ_CHECK(error.fieldMessages(field) == messages);
        FUZZ_CHECK(error.firstFieldMessage().has_value() == !messages.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzLine statusLine = takeLine(inputView(data, size));
    const FuzzLine typeLine = takeLine(statusLine.rest);
    const int status = statusOf(statusLine.line);
    const QByteArray contentType(typeLine.line.data(), qsizetype(typeLine.line.size()));
    const QByteArray body(typeLine.rest.data(), qsizetype(typeLine.rest.size()));

    const AnswerText text = decodeAnswerText(body, contentType);
    if (text.error) {
        FUZZ_CHECK(!text.error->isEmpty());
        return 0;
    }

    const ApiResult<Json> result = ErpApiClient::decodeAnswer(status, text.text);
    FUZZ_CHECK(result.isSuccess() != result.isFailure());
    if (result.isFailure()) {
        checkFailure(*result.error(), status);
        // The message and field readers on their own, as other callers use them.
        if (const std::optional<Json> json = parseJsonBounded(text.text.toUtf8())) {
            FUZZ_CHECK(!ErpApiClient::extractMessage(&*json, status).trimmed().isEmpty());
            if (const auto fields = ErpApiClient::extractFieldErrors(*json))
                FUZZ_CHECK(!fields->isEmpty());
        }
        return 0;
    }

    // A success holds an object, and every reader of it stays within it.
    const Json& answer = result.data();
    FUZZ_CHECK(answer.is_object());
    FUZZ_CHECK(status >= 200 && status <= 299);
    for (const Json& row : ErpApiClient::extractList(answer))
        FUZZ_CHECK(row.is_object());
    FUZZ_CHECK(readListPage(answer).rows == ErpApiClient::extractList(answer));
    // The answer goes back out (logs, stored copies) without throwing.
    (void)answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
