#pragma once

#include "json.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A refusal that becomes a JSON answer: {"message": ..., "errors": {field: [texts]}}.
// Handlers throw it; the router turns it into the response.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string message, Json errors = Json());

    int status() const { return m_status; }
    const std::string& message() const { return m_message; }
    const Json& errors() const { return m_errors; }
    Json toJson() const;

    static ApiError badRequest(std::string message);
    static ApiError unauthorized();
    static ApiError forbidden(std::string message);
    static ApiError notFound(std::string message);
    // An operation that was already applied (a second completion of the same document).
    static ApiError conflict(std::string message);
    static ApiError validation(const std::string& field, const std::string& message);

private:
    int m_status;
    std::string m_message;
    Json m_errors;
};

// Collects field messages so a handler can report every wrong field at once.
class ValidationErrors {
public:
    void add(const std::string& field, const std::string& message);
    bool empty() const { return m_fields.empty(); }
    // Throws a 422 carrying all collected fields; the first message is the summary.
    void throwIfAny() const;

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> m_fields;
};
