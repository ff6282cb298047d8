/*
 * Builds the script text given to each page: kCoreBody, wrapped in a function that is called at
 * once with the web view's metadata and the late-answer command name, both written as JSON
 * literals. The body sets up window.__ZENVEL_INTERNALS__ once per page. Its invoke turns each call
 * into {cmd, payload} or {cmd, bytes} JSON text, posts it to the zenvel message handler, and
 * settles the promise from the reply's ok or err. When the post fails with a {"late":N} message,
 * it sends the late-answer command with id N and settles with that reply instead.
 * run_callback_script builds the text that hands a value to a callback registered through
 * transformCallback.
 */
#include "core_script.h"

#include <nlohmann/json.hpp>

#include "message_reply.h"

namespace zenvel::gtk {
namespace {

// Wrapped as "(function (metadata, lateAnswerCommand) {...})(...)" below.
constexpr std::string_view kCoreBody = R"js(
  'use strict';
  if (window.__ZENVEL_INTERNALS__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zenvel;
  var callbacks = new Map();
  var nextCallbackId = 1;

  function transformCallback(fn, once) {
    var id = nextCallbackId++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.fn === 'function') entry.fn(value);
  }

  function toBase64(bytes) {
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(chunks.join(''));
  }

  function settle(text, resolve, reject) {
    var answer;
    try {
      answer = JSON.parse(text);
    } catch (e) {
      reject('invalid reply from the host: ' + e);
      return;
    }
    if (answer !== null && typeof answer === 'object' && 'ok' in answer) resolve(answer.ok);
    else reject(answer !== null && typeof answer === 'object' && 'err' in answer ? answer.err : answer);
  }

  // The reply body as JSON text, unparsed, for callers that read it themselves.
  function settleText(text, resolve, reject) {
    if (typeof text === 'string' && text.startsWith('{"ok":') && text.endsWith('}')) resolve(text.slice(6, -1));
    else settle(text, function (body) { resolve(JSON.stringify(body)); }, reject);
  }

  // An answer given after the host's handler returned is kept by the host, and the
  // reply's error message gives its number (it needs no script value on the host's
  // side): the answer's number, or null for a failure of the transport's own.
  function lateAnswer(failure) {
    var text = typeof failure === 'string' ? failure
      : failure !== null && typeof failure === 'object' && typeof failure.message === 'string' ? failure.message
      : '';
    var found = /^\{"late":([0-9]+)\}$/.exec(text);
    return found ? Number(found[1]) : null;
  }

  function send(cmd, args, settleWith) {
    if (args === undefined) args = {};
    return new Promise(function (resolve, reject) {
      var message = { cmd: cmd };
      if (args instanceof ArrayBuffer) message.bytes = toBase64(new Uint8Array(args));
      else if (args instanceof Uint8Array) message.bytes = toBase64(args);
      else message.payload = args;
      var text;
      try {
        text = JSON.stringify(message);
      } catch (e) {
        reject(String(e));
        return;
      }
      if (!handler) {
        reject('the host transport is unavailable');
        return;
      }
      handler.postMessage(text).then(function (reply) { settleWith(reply, resolve, reject); },
                                     function (e) {
                                       var late = lateAnswer(e);
                                       if (late === null) reject(String(e));
                                       else send(lateAnswerCommand, { id: late }, settleWith).then(resolve, reject);
                                     });
    });
  }

  function invoke(cmd, args) {
    return send(cmd, args, settle);
  }

  function invokeText(cmd, args) {
    return send(cmd, args, settleText);
  }

  Object.defineProperty(window, 'isZenvel', { value: true, enumerable: true });
  Object.defineProperty(window, '__ZENVEL_INTERNALS__', {
    value: {
      invoke: invoke,
      invokeText: invokeText,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      metadata: metadata,
    },
    enumerable: false,
  });
)js";

}  // namespace

// The labels go in twice: currentWindow carries the window's label, and currentWebview carries
// both labels.
std::string core_script(std::string_view window_label, std::string_view webview_label) {
  const nlohmann::json metadata = {
      {"currentWindow", {{"label", window_label}}},
      {"currentWebview", {{"windowLabel", window_label}, {"label", webview_label}}},
  };
  // The two parameters are the names kCoreBody reads. The arguments appended below must come in
  // the same order: first metadata, then the command name.
  std::string script = "(function (metadata, lateAnswerCommand) {";
  script.append(kCoreBody);
  // With error_handler_t::replace, dump writes U+FFFD for invalid UTF-8 in a label instead of
  // throwing, so any label yields a script, and indent -1 keeps it on one line. For labels "main"
  // and "view" the call reads
  // ({"currentWebview":{"label":"view","windowLabel":"main"},"currentWindow":{"label":"main"}},
  // ...), with the keys in sorted order.
  script.append("})(")
      .append(metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .append(", ")
      .append(nlohmann::json(late_answer_command).dump())
      .append(");");
  return script;
}

// value_json is pasted in unchanged, so it must be exactly one JSON value. For id 7 and {"a":1}
// the text ends in runCallback(7, {"a":1});.
std::string run_callback_script(std::uint64_t id, std::string_view value_json) {
  // The && test keeps a page that lacks the core object from throwing. runCallback itself ignores
  // an id that has no entry and drops a once-only entry after its first use.
  std::string script = "window.__ZENVEL_INTERNALS__ && window.__ZENVEL_INTERNALS__.runCallback(";
  script.append(std::to_string(id)).append(", ").append(value_json).append(");");
  return script;
}

}  // namespace zenvel::gtk
