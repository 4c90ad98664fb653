// Runs the real third-party clients of tests/conformance (Node.js programs over npm packages)
// and reads their reports.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "json/UJSON.h"

namespace slabling::test {

struct ValidatorMessage {
  std::string Code;
  int Severity = 0;  // 0 error, 1 warning, 2 information, 3 hint
  std::string Pointer;
};

struct ValidatorReport {
  int NumErrors = -1;
  int NumWarnings = -1;
  std::vector<ValidatorMessage> Messages;
  std::string Text;  // the report as the validator gave it, for failure messages
};

// Runs a command and gives what it printed on standard output; `status` receives its exit
// status.
inline std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = ::pclose(pipe);
  return output;
}

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a Node.js program of tests/conformance that prints one JSON object, and parses it.
// Gives nullptr (and the output in `output`) when it printed something else.
inline std::unique_ptr<TJSONValue> RunClient(const std::string& script,
                                             const std::vector<std::string>& arguments,
                                             std::string& output) {
  std::string command = "node " + ShellQuote(std::string(SLABLING_CONFORMANCE_DIR) + "/" + script);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  int status = 0;
  output = RunCommand(command + " 2>&1", status);
  auto value = ParseJSONValue(output);
  return value && value->IsObject() ? std::move(value) : nullptr;
}

// The Khronos glTF validator's report on each file, in order.
inline std::vector<ValidatorReport> Validate(const std::vector<std::string>& files) {
  std::string command =
      "node " + ShellQuote(std::string(SLABLING_CONFORMANCE_DIR) + "/validate.mjs");
  for (const std::string& file : files) command += " " + ShellQuote(file);
  int status = 0;
  const std::string output = RunCommand(command + " 2>&1", status);
  std::vector<ValidatorReport> reports;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    auto value = ParseJSONValue(line);
    if (!value || !value->IsObject()) {
      ValidatorReport failed;
      failed.Text = "the validator did not run: " + output;
      reports.push_back(failed);
      continue;
    }
    ValidatorReport report;
    report.Text = line;
    value->TryGetValue("numErrors", report.NumErrors);
    value->TryGetValue("numWarnings", report.NumWarnings);
    TJSONArray* messages = nullptr;
    if (value->TryGetValue("messages", messages))
      for (std::size_t i = 0; i < messages->Count(); ++i) {
        ValidatorMessage message;
        messages->Items(i).TryGetValue("code", message.Code);
        messages->Items(i).TryGetValue("severity", message.Severity);
        messages->Items(i).TryGetValue("pointer", message.Pointer);
        report.Messages.push_back(message);
      }
    reports.push_back(report);
  }
  return reports;
}

}  // namespace slabling::test
