// The server's JSON API. The run's token comes in the address the tool
// printed; the page keeps it here, in memory only, takes it out of the
// address and sends it with every call. No cookie holds it: a browser would
// send a cookie to every server on this machine.

let token = null;

// Takes the token out of the address; false when there was none (a reload:
// the address the tool printed must be opened again).
export function takeToken() {
  const params = new URLSearchParams(location.search);
  if (params.has('token')) {
    token = params.get('token');
    history.replaceState(null, '', location.pathname);
  }
  return token !== null;
}

async function call(method, path, body) {
  const init = { method, headers: { Authorization: `Bearer ${token}` }, credentials: 'omit' };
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
  // The samples first..first+count-1 as they are ({data}) or, where they are
  // more than points, as a minimum and maximum per bin ({min, max}).
  samples: (id, first, count, points) =>
    ok('GET', `/api/traces/${id}/samples?first=${first}&count=${count}&points=${points}`),
  section: (first, count, points) => ok('GET', `/api/section?first=${first}&count=${count}&points=${points}`),
  // Gives {status, data}: 409 carries the trace as it is now.
  setPick: (id, revision, change) => call('PUT', `/api/traces/${id}/pick`, { revision, ...change }),
  save: () => ok('POST', '/api/save', {}),
  quit: () => ok('POST', '/api/quit', {}),
};
