// The failure texts of semantic search, shown as they stand (the front end
// maps the "SEMANTIC_" codes to its own words).
#pragma once

#include <string_view>

#include "zarp/base/result.h"

namespace zarp::semantic_search::errors {

// Download (kept in the model status).
inline constexpr std::string_view kDownloadCancelled = "SEMANTIC_DOWNLOAD_CANCELLED";
inline constexpr std::string_view kDownloadPrefix = "SEMANTIC_DOWNLOAD: ";   // + the client's or reader's text
inline constexpr std::string_view kHttpPrefix = "SEMANTIC_DOWNLOAD: HTTP ";  // + the status number
inline constexpr std::string_view kResponseTooLong = "SEMANTIC_DOWNLOAD: response longer than the model";
inline constexpr std::string_view kModelInvalidPrefix = "SEMANTIC_MODEL_INVALID: ";  // + the file's local name
// The build has no digest for a model file: nothing can be verified, so
// nothing is downloaded, marked ready or loaded.
inline constexpr std::string_view kModelUnconfigured = "SEMANTIC_MODEL_UNCONFIGURED";

// The model.
inline constexpr std::string_view kModelLoadPrefix = "SEMANTIC_MODEL_LOAD: ";  // + the error text
inline constexpr std::string_view kModelMissing = "SEMANTIC_MODEL_MISSING";
inline constexpr std::string_view kEmbedPrefix = "SEMANTIC_EMBED: ";  // + the runtime's text
inline constexpr std::string_view kEmbedShape = "SEMANTIC_EMBED: shape";

// The vector store.
inline constexpr std::string_view kStorePrefix = "SEMANTIC_STORE: ";  // + the error text
inline constexpr std::string_view kStorePath = "SEMANTIC_STORE: path";
inline constexpr std::string_view kInvalidSpace = "Invalid vector space";

// Lines on standard error, followed by the failure text.
inline constexpr std::string_view kWorkerLine = "semantic search: ";
inline constexpr std::string_view kBackfillLine = "semantic backfill: ";
inline constexpr std::string_view kAccountNotOpen = "SEARCH_INDEX: account not open";

// A semantic command before the start-up step published the runtime.
inline constexpr std::string_view kNotSetUp = "SEMANTIC_NOT_SET_UP";

}  // namespace zarp::semantic_search::errors

namespace zarp::semantic_search::kinds {

// The download stopped because semantic search was switched off.
inline constexpr FailureKind kDownloadCancelled{"semantic_search.download_cancelled"};

}  // namespace zarp::semantic_search::kinds
