// The main page in a real browser against the real program: live status without reloading,
// the PFO buttons, the admin's note, New, the refusal of another site's form and escaping.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import {
  DESKTOP, PHONE, Program, echoServer, freePort, launchBrowser, loggedInPage, pfoRecord,
  programWithOnePFO, screenshot, trafficClient, waitUntil,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The row cells of the PFO listening on `localPort`: its state and status cells by their ids.
async function rowOf(page, localPort) {
  const row = page.locator('tr.MainInfo', { has: page.locator(`td:text-is("${localPort}")`) });
  const stateId = await row.locator('td[name="State"]').getAttribute('id');
  const id = stateId.substring('State_'.length);
  return {
    id,
    state: page.locator(`#State_${id}`),
    status: page.locator(`#Status_${id}`),
    form: (button) => page.locator(`form:has(input[name="PFOID"][value="${id}"]) ` +
                                   `input[name="${button}"]`),
  };
}

describe('main page', () => {
  const fixture = programWithOnePFO();

  test('starts, forwards, stops, annotates and deletes a PFO, the row live', async () => {
    const page = await loggedInPage(browser);
    await page.goto(fixture.program.url + '/');
    let row = await rowOf(page, fixture.localPort);
    await assert.doesNotReject(row.state.getByText('Disabled').waitFor());

    await row.form('Start').click();
    await page.waitForLoadState('load');
    row = await rowOf(page, fixture.localPort);
    // Started arrives through the status feed, without a reload.
    const loads = [];
    page.on('load', () => loads.push(page.url()));
    await row.status.locator('span.Started').waitFor();
    assert.match(await row.status.innerText(), /Status: Started -- 0\/0/);

    const client = await trafficClient(fixture.localPort);
    try {
      await waitUntil(async () => /Started -- 1\/1 \((?!0\.00 )/.test(await row.status.innerText()),
                      'one session with a rate in the status cell');
    } finally {
      client.close();
    }
    await waitUntil(async () => /-- 0\/1 /.test(await row.status.innerText()), 'the session ended');
    assert.deepEqual(loads, [], 'the page reloaded by itself');
    await screenshot(page, 'main-page-running-desktop');

    await row.form('Stop').click();
    row = await rowOf(page, fixture.localPort);
    await row.state.getByText('Disabled').waitFor();
    await row.status.getByText('Stopped').waitFor();
    await row.form('Start').click();
    row = await rowOf(page, fixture.localPort);
    await row.status.locator('span.Started').waitFor();

    await row.form('SetAdminNote').click();
    await page.locator('#AdminNote').fill('  Backup link <b>to the lab</b>  ');
    await page.locator('input[name="SaveAdminNote"]').click();
    row = await rowOf(page, fixture.localPort);
    assert.equal(await row.form('SetAdminNote').getAttribute('value'),
                 'Backup link <b>to the lab</b>');
    // The settings file writes a note's spaces as "%20".
    const savedNote = 'Backup%20link%20<b>to%20the%20lab</b>';
    await waitUntil(() => fixture.program.savedSettings().includes(savedNote),
                    'the note in the settings file');

    await page.setViewportSize(PHONE);
    await screenshot(page, 'main-page-phone');
    await page.setViewportSize(DESKTOP);

    page.once('dialog', (dialog) => {
      assert.match(dialog.message(), /Are you sure you wish to delete/);
      dialog.accept();
    });
    await row.form('Delete').click();
    await page.locator(`#State_${row.id}`).waitFor({ state: 'detached' });
    await waitUntil(() => !fixture.program.savedSettings().includes(`|${fixture.localPort}\t`),
                    'the PFO gone from the settings file');
    await screenshot(page, 'main-page-after-delete-desktop');
    await page.context().close();
  });

  test('New makes a PFO and leads to its options page', async () => {
    const page = await loggedInPage(browser);
    await page.goto(fixture.program.url + '/');
    const before = await page.locator('td[name="State"]').count();
    await Promise.all([page.waitForURL(/\/PFOOptions\/\?PFOID=[0-9A-F]{8}$/),
                       page.locator('input[name="NewPFO"]').click()]);
    await page.goto(fixture.program.url + '/');
    assert.equal(await page.locator('td[name="State"]').count(), before + 1);
    await screenshot(page, 'main-page-new-pfo-desktop');
    await page.context().close();
  });
});

describe('safety', () => {
  let program;
  let echo;
  let localPort;
  let foreign;
  before(async () => {
    echo = await echoServer();
    localPort = await freePort();
    program = await new Program({
      records: [
        pfoRecord({ enabled: true, localPort, remotePort: echo.port }),
        pfoRecord({ localPort: await freePort(), remoteHost: '<script>window.pwned=1</script>',
                    remotePort: 80, note: '<img src=x onerror="window.pwned=2">' }),
      ],
    }).start();
    foreign = http.createServer();
    await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    foreign.close();
    assert.equal(await program.stop(), 0, program.output);
    await echo.close();
  });

  test('a form another site posts is refused and the PFO keeps running', async () => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    const row = await rowOf(page, localPort);
    await row.status.locator('span.Started').waitFor();
    // Another origin: the same address on another port, serving a form that posts Stop.
    foreign.on('request', (request, response) => {
      response.setHeader('Content-Type', 'text/html');
      response.end(`<form id="f" method="post" action="${program.url}/">
        <input type="hidden" name="PFOID" value="${row.id}">
        <input type="hidden" name="Stop" value="Stop"></form>
        <script>document.getElementById('f').submit();</script>`);
    });
    await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
    await page.waitForURL(program.url + '/');
    await page.getByText('Request refused').first().waitFor();
    assert.match(await page.content(), /another web site/);
    await screenshot(page, 'cross-site-refused-desktop');

    await page.goto(program.url + '/');
    const again = await rowOf(page, localPort);
    await again.state.getByText('Enabled').waitFor();
    await again.status.locator('span.Started').waitFor();
    await page.context().close();
  });

  test('a remote host and a note holding markup show as text', async () => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    await page.getByText('<script>window.pwned=1</script>', { exact: true }).waitFor();
    assert.equal(await page.locator('input[name="SetAdminNote"]')
                     .filter({ hasNot: page.locator('xx') }).last().getAttribute('value'),
                 '<img src=x onerror="window.pwned=2">');
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await screenshot(page, 'escaped-remote-host-desktop');
    await page.context().close();
  });
});
