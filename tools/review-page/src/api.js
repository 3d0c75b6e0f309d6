// The server's JSON API. The token travels in a cookie that the server set
// with the page, so no request here names it.

async function call(method, path, body) {
  const init = { method, headers: {}, credentials: 'same-origin' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  let data = null;
  try {
    data = await response.json();
  } catch {
    data = { error: `${response.status} ${response.statusText}` };
  }
  return { status: response.status, data };
}

async function ok(method, path, body) {
  const { status, data } = await call(method, path, body);
  if (status !== 200) throw new Error(data.error || `HTTP ${status}`);
  return data;
}

export const api = {
  session: () => ok('GET', '/api/session'),
  traces: (first, count) => ok('GET', `/api/traces?first=${first}&count=${count}`),
  trace: (id) => ok('GET', `/api/traces/${id}`),
  section: (first, count, points) => ok('GET', `/api/section?first=${first}&count=${count}&points=${points}`),
  // Gives {status, data}: 409 carries the trace as it is now.
  setPick: (id, revision, change) => call('PUT', `/api/traces/${id}/pick`, { revision, ...change }),
  save: () => ok('POST', '/api/save', {}),
  quit: () => ok('POST', '/api/quit', {}),
};
