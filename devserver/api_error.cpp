/*
 * Builds the refusals that handlers throw and the JSON they are answered with. The named factories
 * fix the HTTP status for each kind of refusal, while ValidationErrors gathers messages per field
 * and throws them together as one 422.
 */
#include "api_error.h"

// The base class is initialised first and copies the message, so moving it into m_message
// afterwards is sound.
ApiError::ApiError(int status, std::string message, Json errors)
    : std::runtime_error(message)
    , m_status(status)
    , m_message(std::move(message))
    , m_errors(std::move(errors)) {}

Json ApiError::toJson() const {
    Json body = Json::object();
    body["message"] = m_message;
    // Without field errors m_errors is null, and the answer then carries the message alone.
    if (m_errors.is_object() && !m_errors.empty())
        body["errors"] = m_errors;
    return body;
}

ApiError ApiError::badRequest(std::string message) {
    return ApiError(400, std::move(message));
}

ApiError ApiError::unauthorized() {
    return ApiError(401, "未登录或登录已过期，请重新登录");
}

ApiError ApiError::forbidden(std::string message) {
    return ApiError(403, std::move(message));
}

ApiError ApiError::notFound(std::string message) {
    return ApiError(404, std::move(message));
}

ApiError ApiError::conflict(std::string message) {
    return ApiError(409, std::move(message));
}

ApiError ApiError::validation(const std::string& field, const std::string& message) {
    Json errors = Json::object();
    errors[field] = Json::array({message});
    return ApiError(422, message, std::move(errors));
}

// A list of pairs keeps the fields in the order they were added, which decides the message
// throwIfAny uses as summary.
void ValidationErrors::add(const std::string& field, const std::string& message) {
    for (auto& [name, messages] : m_fields) {
        if (name == field) {
            messages.push_back(message);
            return;
        }
    }
    m_fields.emplace_back(field, std::vector<std::string>{message});
}

void ValidationErrors::throwIfAny() const {
    if (m_fields.empty())
        return;
    Json errors = Json::object();
    for (const auto& [name, messages] : m_fields)
        errors[name] = messages;
    throw ApiError(422, m_fields.front().second.front(), std::move(errors));
}
