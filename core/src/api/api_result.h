#pragma once

#include "api/api_exception.h"
#include "util/json.h"

#include <optional>
#include <type_traits>
#include <utility>

// The outcome of a service call: data, or the classified failure. A success is
// exactly a result without error. Failures keep a default-constructed payload so
// that reading data() of a failure is harmless instead of undefined.
template <typename T = Json> class ApiResult {
public:
    static ApiResult success(T data) { return ApiResult(std::move(data), std::nullopt); }
    static ApiResult failure(ApiException error) { return ApiResult(T{}, std::move(error)); }

    bool isSuccess() const { return !m_error.has_value(); }
    bool isFailure() const { return m_error.has_value(); }

    const T& data() const& { return m_data; }
    T& data() & { return m_data; }
    T&& data() && { return std::move(m_data); }
    const std::optional<ApiException>& error() const { return m_error; }

    // The same outcome with the payload converted by `f`; a failure passes through.
    template <typename F> auto map(F&& f) const& -> ApiResult<std::invoke_result_t<F, const T&>> {
        using U = std::invoke_result_t<F, const T&>;
        return isSuccess() ? ApiResult<U>::success(std::forward<F>(f)(m_data))
                           : ApiResult<U>::failure(*m_error);
    }

private:
    ApiResult(T data, std::optional<ApiException> error)
        : m_data(std::move(data))
        , m_error(std::move(error)) {}

    T m_data;
    std::optional<ApiException> m_error;
};
