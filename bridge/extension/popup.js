// The toolbar button's popup: the switch for capture in this browser, what
// the host says (its version, the client's own switch) and the options.
// It keeps no state of its own: the background script answers and stores.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;
const text = (name, substitutions) => api.i18n.getMessage(name, substitutions);
const element = (id) => document.getElementById(id);

function background(message) {
    return api.runtime.sendMessage(message);
}

// The host's line: its version when it answers, else why not.
function hostLine(host) {
    if (host?.answers) return text('popup_host_answers', [host.version]);
    return text(host?.installed === false ? 'popup_host_absent' : 'popup_host_silent');
}

// The switch is offered unless the host says the client's own switch is off:
// then nothing in this browser could capture a download.
function show(captureOn, host) {
    element('host').textContent = hostLine(host);
    const clientOff = host?.answers === true && host.enabled === false;
    element('client-off').hidden = !clientOff;
    element('capture-row').hidden = clientOff;
    element('capture').checked = captureOn;
}

async function start() {
    document.documentElement.lang = api.i18n.getUILanguage();
    document.title = text('popup_action_title');
    element('capture-label').textContent = text('popup_capture_here');
    element('client-off').textContent = text('popup_client_off');
    element('options').textContent = text('popup_options');
    element('host').textContent = text('popup_host_asking');
    element('options').addEventListener('click', (event) => {
        event.preventDefault();
        Promise.resolve(api.runtime.openOptionsPage()).catch(() => {}).finally(() => window.close());
    });
    const capture = element('capture');
    capture.addEventListener('change', async () => {
        capture.disabled = true;
        try {
            capture.checked = (await background({ type: 'set-capture', on: capture.checked })) === true;
        } finally {
            capture.disabled = false;
        }
    });
    const [captureOn, host] = await Promise.all([background({ type: 'capture-state' }), background({ type: 'host-state' })]);
    show(captureOn !== false, host);
    document.body.dataset.ready = 'true';
}

start();
