// The options page: the sites whose downloads stay with the browser, the
// minimum size and the private windows' opt-in, kept in storage.local under
// one key in the shape that rules.js's optionsFrom reads.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;

const form = document.getElementById('options');
const sitesField = document.getElementById('sites');
const minimumField = document.getElementById('minimum');
const unitField = document.getElementById('unit');
const privateField = document.getElementById('private');
const statusLine = document.getElementById('status');

function message(name, substitutions) {
    return api.i18n.getMessage(name, substitutions);
}

// Every text of the page from the extension's messages, in the browser's language.
function showTexts() {
    document.documentElement.lang = api.i18n.getUILanguage();
    for (const element of document.querySelectorAll('[data-message]')) {
        element.textContent = message(element.dataset.message);
    }
    for (const element of document.querySelectorAll('[data-message-label]')) {
        element.setAttribute('aria-label', message(element.dataset.messageLabel));
    }
}

function tell(text, problem) {
    statusLine.textContent = text;
    statusLine.classList.toggle('problem', problem);
}

function showOptions(options) {
    sitesField.value = options.sites.join('\n');
    const { amount, unit } = sizeForShowing(options.minimumBytes);
    minimumField.value = String(amount);
    unitField.value = unit;
    privateField.checked = options.capturePrivate;
}

async function load() {
    const stored = await api.storage.local.get(kOptionsKey);
    showOptions(optionsFrom(stored?.[kOptionsKey]));
}

// Saves what the form says; the sites as read, each once, and the lines that
// name no site told and left out. A minimum that is not a size saves nothing.
async function save() {
    const minimumBytes = minimumField.validity.badInput ? null : bytesOf(minimumField.value, unitField.value);
    minimumField.setAttribute('aria-invalid', String(minimumBytes === null));
    if (minimumBytes === null) {
        tell(message('options_bad_size'), true);
        minimumField.focus();
        return;
    }
    const { sites, unreadable } = sitesOfText(sitesField.value);
    const options = { sites, minimumBytes, capturePrivate: privateField.checked };
    try {
        await api.storage.local.set({ [kOptionsKey]: options });
    } catch (e) {
        tell(message('options_not_saved'), true);
        return;
    }
    showOptions(options);
    if (unreadable.length > 0) {
        tell(`${message('options_saved')} ${message('options_not_sites', [unreadable.join(', ')])}`, true);
    } else {
        tell(message('options_saved'), false);
    }
}

form.addEventListener('submit', (event) => {
    event.preventDefault();
    save();
});
for (const field of [sitesField, minimumField, unitField, privateField]) {
    field.addEventListener('input', () => tell('', false));
}

showTexts();
load().catch(() => tell(message('options_not_read'), true));
