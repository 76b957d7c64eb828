#pragma once

#include <expected>
#include <string>
#include <utility>

namespace zuvi::framework {

// What kind of failure an error is; the message is what a caller (or the page) reads.
enum class ErrorKind {
  InvalidArgument,
  NotFound,
  Denied,
  Io,
  Timeout,
  Cancelled,
  Unavailable,
  Internal,
};

struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;

  static Error invalid(std::string message) { return {ErrorKind::InvalidArgument, std::move(message)}; }
  static Error not_found(std::string message) { return {ErrorKind::NotFound, std::move(message)}; }
  static Error denied(std::string message) { return {ErrorKind::Denied, std::move(message)}; }
  static Error io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
  static Error timeout(std::string message) { return {ErrorKind::Timeout, std::move(message)}; }
  static Error cancelled(std::string message) { return {ErrorKind::Cancelled, std::move(message)}; }
  static Error unavailable(std::string message) { return {ErrorKind::Unavailable, std::move(message)}; }
  static Error internal(std::string message) { return {ErrorKind::Internal, std::move(message)}; }
};

// Fallible operations at layer boundaries return a value or an `Error`; exceptions stop at the
// invoke boundary.
template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace zuvi::framework
