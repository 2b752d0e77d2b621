-- SPDX-License-Identifier: MIT
-- Admin adds people: school.add_person makes the login role, puts it in its groups and adds
-- its row of school.person, in one call. It runs as school_registrar, a role nobody logs in as
-- that may create roles; since that right reaches far, the function is its only use: the login
-- is a plain lower-case name that is not taken, the groups are the school's four, and the
-- password comes as its SCRAM-SHA-256 verifier, so the clear password never reaches the server.
-- A person changes their own password with ALTER ROLE (or psql's \password) as usual.

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'school_registrar') THEN
        CREATE ROLE school_registrar NOLOGIN CREATEROLE;
    END IF;
END
$$;
GRANT USAGE ON SCHEMA school TO school_registrar;
GRANT SELECT, INSERT ON school.person TO school_registrar;
GRANT SELECT ON school.school TO school_registrar;
CREATE POLICY registrar_adds ON school.person FOR ALL TO school_registrar
    USING (true) WITH CHECK (true);
GRANT teacher, "導師", "教務處", admin TO school_registrar WITH ADMIN OPTION;

CREATE FUNCTION school.add_person(p_login text, p_display_name text, p_groups text[],
                                  p_verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g text;
BEGIN
    IF NOT pg_has_role(session_user, 'admin', 'MEMBER') THEN
        RAISE EXCEPTION 'not admin: 只有管理者可以新增人員 (only admin adds people)'
            USING ERRCODE = '42501';
    END IF;
    IF p_login IS NULL OR p_login !~ '^[a-z][a-z0-9_]{0,62}$' OR p_login LIKE 'pg\_%'
       OR p_login LIKE 'school\_%' THEN
        RAISE EXCEPTION 'bad login: 帳號只能用小寫英文字母、數字和底線，以字母開頭 (a login is lower-case letters, digits and _, from a letter)'
            USING ERRCODE = '22023';
    END IF;
    IF EXISTS (SELECT FROM pg_roles WHERE rolname = p_login) THEN
        RAISE EXCEPTION 'login taken: 帳號 % 已經有人用了 (the login % is taken)', p_login, p_login
            USING ERRCODE = '42710';
    END IF;
    IF p_groups IS NULL OR cardinality(p_groups) = 0
       OR NOT p_groups <@ ARRAY['teacher', '導師', '教務處', 'admin'] THEN
        RAISE EXCEPTION 'bad groups: 身分只能是 teacher、導師、教務處、admin (groups are teacher, 導師, 教務處, admin)'
            USING ERRCODE = '22023';
    END IF;
    IF p_verifier IS NULL
       OR p_verifier !~ '^SCRAM-SHA-256\$[0-9]{4,7}:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
        RAISE EXCEPTION 'bad verifier: 密碼要先在本機轉成 SCRAM-SHA-256 驗證碼 (the password must come as its SCRAM-SHA-256 verifier)'
            USING ERRCODE = '22023';
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', p_login, p_verifier);
    FOREACH g IN ARRAY p_groups LOOP
        EXECUTE format('GRANT %I TO %I', g, p_login);
    END LOOP;
    INSERT INTO school.person (login, school_id, display_name)
    VALUES (p_login, (SELECT min(id) FROM school.school), p_display_name);
END
$$;
ALTER FUNCTION school.add_person(text, text, text[], text) OWNER TO school_registrar;
REVOKE ALL ON FUNCTION school.add_person(text, text, text[], text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION school.add_person(text, text, text[], text) TO admin;
